#include "halmo_proto/pb.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_proto::pb {
namespace {

using json::Json;
using fields::Fields;

// Every key either side knows, read before the kind is looked at.
struct Raw {
  std::string t;
  std::optional<std::string> op;
  std::optional<std::uint64_t> ts;
  std::optional<Factor> x;
  std::optional<bool> paused;
  std::optional<std::uint32_t> seq;
  std::optional<std::string> why;
};

// Any JSON number that rounds to a finite float. Beyond the largest float by
// less than half its last step still rounds down to it; further out it would
// be infinity, which no writer can put back into JSON.
std::optional<Factor> factor_of(const Json& j) {
  const std::optional<double> d = j.as_f64();
  if (!d) return std::nullopt;
  constexpr double kMax = std::numeric_limits<float>::max();
  const double overflow = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);  // halfway to the next step
  const double magnitude = std::fabs(*d);
  if (!(magnitude < overflow)) return std::nullopt;
  const double clamped = std::clamp(*d, -kMax, kMax);
  return Factor::of(static_cast<float>(clamped));
}

std::optional<Raw> read_raw(std::string_view text) {
  return fields::read_text<Raw>(text, [](Fields& f) {
    Raw raw;
    raw.t = f.text("t");
    raw.op = f.opt_text("op");
    raw.ts = f.optional("ts", Fields::as_u64);
    raw.x = f.optional("x", factor_of);
    raw.paused = f.opt_flag("paused");
    raw.seq = f.optional("seq", Fields::as_int<std::uint32_t>);
    raw.why = f.opt_text("why");
    return raw;
  });
}

// Readers, ours among them, take a JSON number as the nearest double and
// that as the nearest float. For a very few floats the shortest digits give
// a double exactly halfway between two floats, and the float read back is
// the even neighbour; those are written with the digits of the float as a
// double, which read back as the float whichever way a reader rounds.
std::string number_form(Factor factor) {
  const float x = factor.value();
  if (std::fabs(x) < 1e9f && std::trunc(x) == x) return std::to_string(static_cast<std::int64_t>(x));
  std::string text = number::plain(number::shortest(x));
  const std::optional<Json> back = json::parse(text);
  if (!back || factor_of(*back) != factor) text = number::plain(number::shortest(static_cast<double>(x)));
  return text;
}

}  // namespace

std::optional<Factor> Factor::of(float x) {
  if (!std::isfinite(x)) return std::nullopt;
  return Factor(x);
}

std::string PbCmd::json() const {
  std::string out = R"({"t":"pb","op":)";
  if (std::holds_alternative<Pause>(v)) {
    out += R"("pause")";
  } else if (std::holds_alternative<Play>(v)) {
    out += R"("play")";
  } else if (const auto* seek = std::get_if<Seek>(&v)) {
    out += R"("seek","ts":)" + std::to_string(seek->ts);
  } else {
    out += R"("speed","x":)" + number_form(std::get<Speed>(v).x);
  }
  out += '}';
  return out;
}

std::optional<PbCmd> PbCmd::parse(std::string_view text) {
  const std::optional<Raw> raw = read_raw(text);
  if (!raw || raw->t != kCmdTag || !raw->op) return std::nullopt;
  const std::string& op = *raw->op;
  if (op == "play") return PbCmd{Play{}};
  if (op == "pause") return PbCmd{Pause{}};
  if (op == "seek") {
    if (!raw->ts) return std::nullopt;
    return PbCmd{Seek{*raw->ts}};
  }
  if (op == "speed") {
    if (!raw->x) return std::nullopt;
    const float x = raw->x->value();
    if (std::find(kSpeeds.begin(), kSpeeds.end(), x) == kSpeeds.end()) return std::nullopt;
    return PbCmd{Speed{*raw->x}};
  }
  return std::nullopt;
}

std::string PbMsg::json() const {
  if (const auto* pos = std::get_if<Pos>(&v)) {
    return R"({"t":"pb_pos","ts":)" + std::to_string(pos->ts) + R"(,"paused":)" + (pos->paused ? "true" : "false") +
           R"(,"x":)" + number_form(pos->x) + R"(,"seq":)" + std::to_string(pos->seq) + "}";
  }
  if (const auto* end = std::get_if<End>(&v))
    return end->reached_end ? R"({"t":"pb_end","why":"done"})" : R"({"t":"pb_end","why":"gap"})";
  const Err& err = std::get<Err>(v);
  if (!text::valid_utf8(err.op)) return {};
  return R"({"t":"pb_err","op":)" + json::quote(err.op) + R"(,"why":)" +
         (err.camera_busy ? R"("dang_ban")" : R"("tham_so")") + "}";
}

std::optional<PbMsg> PbMsg::parse(std::string_view text) {
  std::optional<Raw> raw = read_raw(text);
  if (!raw) return std::nullopt;
  if (raw->t == kPosTag) {
    if (!raw->ts) return std::nullopt;
    return PbMsg{Pos{*raw->ts, raw->paused.value_or(false), raw->x.value_or(Factor()), raw->seq.value_or(0)}};
  }
  if (raw->t == kEndTag) return PbMsg{End{raw->why != "gap"}};
  if (raw->t == kErrTag) return PbMsg{Err{std::move(raw->op).value_or(std::string()), raw->why == "dang_ban"}};
  return std::nullopt;
}

bool is_pb_text(std::string_view text) {
  const std::optional<std::string> t = fields::read_text<std::string>(text, [](Fields& f) { return f.text("t"); });
  return t && (*t == kCmdTag || *t == kPosTag || *t == kEndTag || *t == kErrTag);
}

}  // namespace halmo_proto::pb
