// Person snapshot transfer: the message reader, and the assembler fed a
// stream of steps drawn from the input. Each step is a text message read as
// the server reads it, or a header or part built straight from the input
// (so parts decode and indexes, counts and sizes range freely), or an
// expiry, at a time that mostly moves forward and sometimes back. After
// every step the assembler must hold no more than its limits allow, and a
// finished picture must be whole.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "check.hpp"
#include "halmo_proto/base64.hpp"
#include "halmo_proto/person_snap.hpp"

namespace ps = halmo_proto::person_snap;

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  bool empty() const { return rest_.empty(); }
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::size_t length(std::size_t max) {
    const std::size_t n = static_cast<std::size_t>(byte()) << 8 | byte();
    return n % (max + 1);
  }
  std::string_view take(std::size_t n) {
    const std::string_view out = rest_.substr(0, n);
    rest_.remove_prefix(out.size());
    return out;
  }

 private:
  std::string_view rest_;
};

void check_header(const ps::PersonHeader& header) {
  check(header.is_valid());
  if (const auto& box = header.khung)
    check((*box)[0] < header.w && (*box)[1] < header.h && (*box)[2] >= 1 && (*box)[3] >= 1 &&
          (*box)[2] <= header.w - (*box)[0] && (*box)[3] <= header.h - (*box)[1]);
}

void check_part(const ps::PersonPart& part) { check(ps::is_valid_snap_id(part.id) && part.i < ps::kMaxParts); }

void check_message(std::string_view text) {
  const std::optional<ps::PersonMsg> msg = ps::PersonMsg::parse(text);
  if (!msg) return;
  const std::string again = std::visit(
      [](const auto& m) -> std::string {
        using M = std::decay_t<decltype(m)>;
        if constexpr (std::is_same_v<M, ps::PersonMsg::Header>) {
          check_header(m.header);
          return m.header.to_json();
        } else if constexpr (std::is_same_v<M, ps::PersonMsg::PreviewHeader>) {
          check_header(m.header);
          return m.header.to_preview_json();
        } else if constexpr (std::is_same_v<M, ps::PersonMsg::Part>) {
          check_part(m.part);
          return m.part.to_json();
        } else {
          check_part(m.part);
          return m.part.to_preview_json();
        }
      },
      msg->v);
  check(ps::PersonMsg::parse(again) == msg);
}

// `now` is the time of the last call, which expired what had grown too old.
void check_bounds(const ps::SnapAssembler& assembler, std::uint64_t now) {
  std::map<std::int64_t, std::size_t> per_device;
  for (const auto& [key, pending] : assembler.pending()) {
    ++per_device[key.first];
    std::uint64_t sum = 0;
    for (const auto& [index, bytes] : pending.parts) {
      check(!bytes.empty() && bytes.size() <= ps::kMaxPartBytes);
      sum += bytes.size();
    }
    check(sum == pending.total && pending.total <= ps::kMaxImageBytes);
    check(now < pending.first_seen || now - pending.first_seen < ps::kKeepSecs);
  }
  for (const auto& [device, count] : per_device) check(count <= ps::kMaxPendingPerDevice);
}

void check_snap(const std::optional<ps::Snap>& snap) {
  if (!snap) return;
  check(snap->header.n > 0 && !snap->image.empty() && snap->image.size() <= ps::kMaxImageBytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check_message(std::string_view(reinterpret_cast<const char*>(data), size));

  Input in(data, size);
  ps::SnapAssembler assembler;
  std::uint64_t now = 1000;
  while (!in.empty()) {
    const std::uint8_t op = in.byte();
    const std::int64_t device = static_cast<std::int64_t>(in.byte() % 3) - 1;
    const std::string id(1, static_cast<char>('a' + in.byte() % 7));
    const std::uint8_t step = in.byte();
    const std::uint64_t at = step < 200 ? now + step % 20 : now - (step - 200u);
    switch (op % 4) {
      case 0: {
        const std::optional<ps::PersonMsg> msg = ps::PersonMsg::parse(in.take(in.length(512)));
        if (!msg) continue;  // no call: nothing expired
        now = at;
        check_snap(std::visit(
            [&](const auto& m) {
              if constexpr (requires { m.header; })
                return assembler.header(device, m.header, now);
              else
                return assembler.part(device, m.part, now);
            },
            msg->v));
        break;
      }
      case 1: {
        now = at;
        ps::PersonHeader header;
        header.id = id;
        header.n = in.byte();
        const auto snap = assembler.header(device, header, now);
        check_snap(snap);
        if (snap) check(snap->image.size() <= static_cast<std::size_t>(header.n) * ps::kMaxPartBytes);
        break;
      }
      case 2: {
        now = at;
        const std::uint8_t index = in.byte();
        // Mostly full parts, so the byte limit is reached within a short input.
        const std::size_t bytes = in.byte() < 128 ? ps::kMaxPartBytes + in.byte() % 2 : in.length(ps::kMaxPartBytes);
        std::string chunk(in.take(bytes));
        chunk.resize(bytes, 'x');
        check_snap(assembler.part(device, ps::PersonPart{id, index, halmo_proto::base64::encode(chunk)}, now));
        break;
      }
      default:
        now = at;
        assembler.expire(now);
        break;
    }
    check_bounds(assembler, now);
  }
  return 0;
}
