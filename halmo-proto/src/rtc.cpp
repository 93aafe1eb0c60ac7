/*
 * Converts call-signalling messages (offers, answers, ICE candidates and hang-ups) between their
 * typed forms and JSON, and reads ICE server entries. Each enum has two tables: wire words for
 * JSON and capitalised names for debug text. A signal is written as one flat object tagged by
 * "type". An envelope writes its own "sid" and optional "exp", then appends the signal's members
 * to the same object, so parsing reads that one object twice: once for the envelope keys and once
 * for the signal. Debug forms show byte counts instead of SDP or candidate text, and a placeholder
 * instead of ICE usernames and credentials.
 */
#include "halmo_proto/rtc.hpp"

#include <array>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::rtc {
namespace {

using fields::Fields;
using json::Json;

// Wire words and the names logs show.
constexpr words::Table<Stream, 2> kStreamWords{{{Stream::Sub, "sub"}, {Stream::Main, "main"}}};
// The capitalised names feed only the debug forms; JSON carries and parses only the lower-case
// words above.
constexpr words::Table<Stream, 2> kStreamNames{{{Stream::Sub, "Sub"}, {Stream::Main, "Main"}}};
constexpr words::Table<Path, 2> kPathWords{{{Path::P2p, "p2p"}, {Path::Relay, "relay"}}};
constexpr words::Table<Path, 2> kPathNames{{{Path::P2p, "P2p"}, {Path::Relay, "Relay"}}};
// Unknown has a wire word of its own, so writing a reason that was read from an unrecognised word
// yields "unknown" rather than the word that arrived.
constexpr words::Table<ByeReason, 11> kByeWords{{
    {ByeReason::User, "user"},
    {ByeReason::Busy, "busy"},
    {ByeReason::Hot, "hot"},
    {ByeReason::NoStream, "no_stream"},
    {ByeReason::Timeout, "timeout"},
    {ByeReason::Error, "error"},
    {ByeReason::Offline, "offline"},
    {ByeReason::End, "end"},
    {ByeReason::LowMem, "low_mem"},
    {ByeReason::Private, "private"},
    {ByeReason::Unknown, "unknown"},
}};
constexpr words::Table<ByeReason, 11> kByeNames{{
    {ByeReason::User, "User"},
    {ByeReason::Busy, "Busy"},
    {ByeReason::Hot, "Hot"},
    {ByeReason::NoStream, "NoStream"},
    {ByeReason::Timeout, "Timeout"},
    {ByeReason::Error, "Error"},
    {ByeReason::Offline, "Offline"},
    {ByeReason::End, "End"},
    {ByeReason::LowMem, "LowMem"},
    {ByeReason::Private, "Private"},
    {ByeReason::Unknown, "Unknown"},
}};
// Checked at compile time, so a table that fails words::in_order stops the build instead of
// misbehaving at run time.
static_assert(words::in_order(kStreamWords) && words::in_order(kStreamNames) && words::in_order(kPathWords) &&
              words::in_order(kPathNames) && words::in_order(kByeWords) && words::in_order(kByeNames));

// The signal and ICE server readers use this as their fault text for a key given twice.
constexpr std::string_view kDuplicateKey = "duplicate field: a key is given twice";

// Faults name the key they concern, as the peers' readers word them.
constexpr fields::Words kSignalWords{.record = "a signal object", .repeated_key = kDuplicateKey, .name_keys = true};
// The signal's reader refuses repeated keys, "sid" and "exp" among them,
// and ignores these two as keys it does not know.
constexpr fields::Words kEnvelopeWords{.record = "an envelope object", .repeated_key = "", .name_keys = true};
constexpr fields::Words kIceServerWords{
    .record = "an ICE server object", .repeated_key = kDuplicateKey, .name_keys = true};

// Example: one_of("video", "`sub` or `main`") gives "unknown variant `video`, expected `sub` or
// `main`".
std::string one_of(std::string_view got, std::string_view expected) {
  return "unknown variant `" + std::string(got) + "`, expected " + std::string(expected);
}

// A 1200-byte SDP shows as "<1200 byte>", which keeps the text itself out of logs.
std::string byte_count(std::string_view s) { return "<" + std::to_string(s.size()) + " byte>"; }

// Whether every text the signal carries can stand in a JSON text.
bool is_utf8(const Signal& signal) {
  if (const auto* offer = std::get_if<Offer>(&signal)) return text::valid_utf8(offer->sdp);
  if (const auto* answer = std::get_if<Answer>(&signal)) return text::valid_utf8(answer->sdp);
  // A candidate's mid is checked only when present; an absent mid cannot fail the check.
  if (const auto* candidate = std::get_if<Candidate>(&signal))
    return text::valid_utf8(candidate->candidate) && (!candidate->mid || text::valid_utf8(*candidate->mid));
  // Bye carries only an enum, so it has no text to check.
  return true;
}

}  // namespace

// Each lookup goes through the wire table, so these words are exactly what to_json_value writes
// and the parse functions accept.
std::string_view word(Stream stream) { return words::word_of(kStreamWords, stream); }
std::string_view word(Path path) { return words::word_of(kPathWords, path); }
std::string_view word(ByeReason reason) { return words::word_of(kByeWords, reason); }

std::optional<Stream> parse_stream(std::string_view w) { return words::parse_word(kStreamWords, w); }
std::optional<Path> parse_path(std::string_view w) { return words::parse_word(kPathWords, w); }
// Unlike stream and path, an unrecognised reason is not refused but becomes Unknown, so a reason
// word this table lacks still parses as a Bye.
ByeReason parse_bye_reason(std::string_view w) {
  return words::parse_word(kByeWords, w).value_or(ByeReason::Unknown);
}

// A non-string gives the invalid-type fault, and a string outside the table gives e.g. "unknown
// variant `aux`, expected `sub` or `main`".
Result<Stream, std::string> stream_from_json(const Json& j) {
  const std::string* s = j.as_string();
  if (s == nullptr) return Err{fields::invalid_type("`sub` or `main`")};
  if (std::optional<Stream> stream = parse_stream(*s)) return *stream;
  return Err{one_of(*s, "`sub` or `main`")};
}

Result<Path, std::string> path_from_json(const Json& j) {
  const std::string* s = j.as_string();
  if (s == nullptr) return Err{fields::invalid_type("`p2p` or `relay`")};
  if (std::optional<Path> path = parse_path(*s)) return *path;
  return Err{one_of(*s, "`p2p` or `relay`")};
}

// Only a non-string value fails; any string succeeds through parse_bye_reason's Unknown fallback.
Result<ByeReason, std::string> bye_reason_from_json(const Json& j) {
  const std::string* s = j.as_string();
  if (s == nullptr) return Err{fields::invalid_type("a hang-up reason string")};
  return parse_bye_reason(*s);
}

// ---- Signal ----

Json to_json_value(const Signal& signal) {
  // Members go in a fixed order starting with "type". Absent optional offer fields are left out,
  // and hold is written only when true, so a false hold and a missing one produce the same JSON.
  Json out = Json::object();
  if (const auto* offer = std::get_if<Offer>(&signal)) {
    out.add("type", "offer");
    out.add("sdp", offer->sdp);
    out.add("stream", word(offer->stream));
    if (offer->rec) out.add("rec", *offer->rec);
    if (offer->hold) out.add("hold", true);
  } else if (const auto* answer = std::get_if<Answer>(&signal)) {
    out.add("type", "answer");
    out.add("sdp", answer->sdp);
  } else if (const auto* candidate = std::get_if<Candidate>(&signal)) {
    out.add("type", "candidate");
    out.add("candidate", candidate->candidate);
    // mid is always written as a key, as null when absent, unlike the offer's optional fields.
    out.add("mid", fields::or_null(candidate->mid));
  } else {
    out.add("type", "bye");
    // A signal not matched above is taken as Bye; std::get throws std::bad_variant_access if it
    // holds anything else.
    out.add("reason", word(std::get<Bye>(signal).reason));
  }
  return out;
}

std::string to_json(const Signal& signal) {
  // Returns an empty string instead of JSON when any carried text is not valid UTF-8, since those
  // bytes cannot be written as a JSON string.
  if (!is_utf8(signal)) return {};
  return json::write(to_json_value(signal));
}

Result<Signal, std::string> signal_from_json(const Json& j) {
  // The kind is chosen by "type", and each branch reads only its own keys through f; a type
  // outside the four records a fault through f.fail that lists the accepted words.
  return fields::read_record<Signal>(Fields(j, kSignalWords), [](Fields& f) -> Signal {
    const std::string type = f.text("type");
    if (type == "offer") {
      Offer offer;
      offer.sdp = f.text("sdp");
      offer.stream = f.required("stream", stream_from_json);
      offer.rec = f.optional("rec", Fields::as_u64);
      // hold defaults to false when absent, which matches to_json_value writing it only when true.
      offer.hold = f.given_or("hold", Fields::as_flag, false);
      return offer;
    }
    if (type == "answer") return Answer{f.text("sdp")};
    if (type == "candidate") {
      Candidate candidate;
      candidate.candidate = f.text("candidate");
      candidate.mid = f.opt_text("mid");
      return candidate;
    }
    // The reason key is required, but any string word is accepted for it.
    if (type == "bye") return Bye{f.required("reason", bye_reason_from_json)};
    f.fail(one_of(type, "one of `offer`, `answer`, `candidate`, `bye`"));
    return {};
  });
}

// A JSON syntax error and a record fault both collapse to nullopt; signal_from_json gives the
// fault text.
std::optional<Signal> parse_signal(std::string_view text) {
  std::optional<Json> j = json::parse(text);
  if (!j) return std::nullopt;
  return ok_or_none(signal_from_json(*j));
}

// Only offers and answers carry SDP, so candidates and byes always pass. An SDP of exactly
// kMaxSdpBytes passes; one byte more returns kSdpTooLarge.
std::optional<std::string_view> check_size(const Signal& signal) {
  const std::string* sdp = nullptr;
  if (const auto* offer = std::get_if<Offer>(&signal)) sdp = &offer->sdp;
  if (const auto* answer = std::get_if<Answer>(&signal)) sdp = &answer->sdp;
  if (sdp != nullptr && sdp->size() > kMaxSdpBytes) return kSdpTooLarge;
  return std::nullopt;
}

// ---- Envelope ----

bool is_valid_sid(std::string_view sid) {
  // Accepts exactly 32 lower-case hex digits; upper-case 'A' to 'F' fails, as does any other
  // length.
  if (sid.size() != 32) return false;
  for (char c : sid)
    if (!text::is_ascii_digit(c) && !(c >= 'a' && c <= 'f')) return false;
  return true;
}

std::string to_bytes(const Envelope& envelope) {
  // Uses the same empty-string result as to_json when the sid or the signal's text is not valid
  // UTF-8.
  if (!text::valid_utf8(envelope.sid) || !is_utf8(envelope.signal)) return {};
  // sid comes first, exp after it if present, then the signal's members, giving one flat object
  // such as {"sid":…,"exp":…,"type":"answer","sdp":…}.
  Json out = Json::object({{"sid", envelope.sid}});
  if (envelope.exp) out.add("exp", *envelope.exp);
  Json signal = to_json_value(envelope.signal);
  // The temporary signal object is consumed; moving its members avoids copying the SDP.
  for (json::Member& m : signal.mutable_object()) out.add(std::move(m.first), std::move(m.second));
  return json::write(out);
}

Result<Envelope, std::string> parse_envelope(std::string_view bytes) {
  // The size is checked before parsing, so an oversized input is refused without being parsed at
  // all.
  if (bytes.size() > kMaxEnvelopeBytes) return Err{std::string(kEnvelopeTooLarge)};
  Result<Json, std::string> parsed = json::parse_with_error(bytes);
  if (!parsed) return Err{parsed.error()};
  // The envelope's own keys, then the signal's from the same object.
  Result<Envelope, std::string> head =
      fields::read_record<Envelope>(Fields(*parsed, kEnvelopeWords), [](Fields& f) {
        Envelope e;
        e.sid = f.text("sid");
        e.exp = f.optional("exp", Fields::as_u64);
        return e;
      });
  // An envelope fault is returned before the signal is read, so an object wrong in both reports
  // the envelope's fault.
  if (!head) return Err{head.error()};
  Envelope envelope = std::move(head).value();
  Result<Signal, std::string> signal = signal_from_json(*parsed);
  if (!signal) return Err{signal.error()};
  envelope.signal = std::move(signal).value();

  // The sid format and SDP size are checked only after both reads succeed, so a read fault takes
  // precedence over a bad sid.
  if (!is_valid_sid(envelope.sid)) return Err{std::string(kBadSid)};
  if (std::optional<std::string_view> too_large = check_size(envelope.signal)) return Err{std::string(*too_large)};
  return envelope;
}

// ---- IceServer ----

Result<IceServer, std::string> ice_server_from_json(const Json& j) {
  // urls is required as a list of texts. username and credential are each optional and read
  // independently, so either may appear without the other.
  return fields::read_record<IceServer>(Fields(j, kIceServerWords), [](Fields& f) {
    IceServer server;
    server.urls = f.required("urls", Fields::as_texts);
    server.username = f.opt_text("username");
    server.credential = f.opt_text("credential");
    return server;
  });
}

// A syntax error and a record fault both give nullopt here; ice_server_from_json keeps the fault
// text.
std::optional<IceServer> parse_ice_server(std::string_view text) {
  std::optional<Json> j = json::parse(text);
  if (!j) return std::nullopt;
  return ok_or_none(ice_server_from_json(*j));
}

// ---- Debug forms ----

std::string_view debug(Stream stream) { return words::word_of(kStreamNames, stream); }
std::string_view debug(Path path) { return words::word_of(kPathNames, path); }
std::string_view debug(ByeReason reason) { return words::word_of(kByeNames, reason); }

// Each branch leaves the brace open and the shared tail closes it; e.g. an answer with a 512-byte
// SDP gives "Answer { sdp: <512 byte> }".
std::string debug(const Signal& signal) {
  std::string out;
  if (const auto* offer = std::get_if<Offer>(&signal)) {
    out = "Offer { sdp: " + byte_count(offer->sdp) + ", stream: " + std::string(debug(offer->stream));
    if (offer->rec) out += ", rec: " + std::to_string(*offer->rec);
    if (offer->hold) out += ", hold: true";
  } else if (const auto* answer = std::get_if<Answer>(&signal)) {
    out = "Answer { sdp: " + byte_count(answer->sdp);
  } else if (const auto* candidate = std::get_if<Candidate>(&signal)) {
    out = "Candidate { candidate: " + byte_count(candidate->candidate) + ", mid: ";
    // mid is shown quoted in full, while the candidate text appears only as a byte count.
    out += candidate->mid ? json::quote(*candidate->mid) : "none";
  } else {
    out = "Bye { reason: " + std::string(debug(std::get<Bye>(signal).reason));
  }
  return out + " }";
}

std::string debug(const Envelope& envelope) {
  // Unlike SDP, the sid is shown in full, quoted.
  std::string out = "Envelope { sid: " + json::quote(envelope.sid);
  if (envelope.exp) out += ", exp: " + std::to_string(*envelope.exp);
  return out + ", signal: " + debug(envelope.signal) + " }";
}

std::string debug(const IceServer& server) {
  std::string out = "IceServer { urls: [";
  for (std::size_t i = 0; i < server.urls.size(); ++i) {
    if (i > 0) out += ", ";
    json::quote_to(out, server.urls[i]);
  }
  out += "], username: ";
  // A present username or credential shows only as a fixed placeholder, so its value never reaches
  // debug text.
  out += server.username ? "<ẩn>" : "none";
  out += ", credential: ";
  out += server.credential ? "<ẩn>" : "none";
  return out + " }";
}

}  // namespace halmo_proto::rtc
