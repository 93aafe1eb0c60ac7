/*
 * Parses and builds device claim identifiers. parse_qr takes trimmed text of the form
 * "halmo:<project>/<uid>:<code>", with the prefix in any ASCII case. It checks project and uid
 * with text::is_id and the code's bytes with code_ok, and returns all three. claim_uid and
 * device_id join a project and uid into one id, leaving the project out when it equals
 * kDefaultProject. debug prints a QrCode without its claim code.
 */
#include "halmo_client/claim.hpp"

#include "halmo_proto/text.hpp"

namespace halmo_client::claim {

namespace text = halmo_proto::text;

namespace {

constexpr std::string_view kLabelPrefix = "halmo:";
constexpr std::size_t kMaxCodeBytes = 64;

// Longer than 5 bytes and opening with the label prefix in any ASCII case.
bool starts_like_label(std::string_view trimmed) {
  return trimmed.size() >= kLabelPrefix.size() &&
         text::ascii_iequals(trimmed.substr(0, kLabelPrefix.size()), kLabelPrefix);
}

// The code must have 1 to 64 bytes, each printable ASCII other than space (0x21 to 0x7E), so ':'
// and '/' are allowed inside it.
bool code_ok(std::string_view code) {
  if (code.empty() || code.size() > kMaxCodeBytes) return false;
  for (const char c : code)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

}  // namespace

std::string QrCode::device_id() const { return claim_uid(project, uid); }

std::string debug(const QrCode& code) {
  // The claim code is replaced by a fixed placeholder, so this text never contains it.
  return "QrCode { project: \"" + code.project + "\", uid: \"" + code.uid + "\", claim_code: <ẩn> }";
}

bool looks_like_qr(std::string_view input) {
  const std::string_view t = text::trim(input);
  return starts_like_label(t);
}

std::optional<QrCode> parse_qr(std::string_view input) {
  const std::string_view t = text::trim(input);
  if (!starts_like_label(t)) return std::nullopt;
  const std::string_view rest = t.substr(kLabelPrefix.size());
  // The project ends at the first '/' and the uid at the first ':' after it. Everything after that
  // colon is the code, so "HALMO:farm/a1:x:y" splits into "farm", "a1" and "x:y".
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view project = rest.substr(0, slash);
  const std::string_view after = rest.substr(slash + 1);
  const std::size_t colon = after.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view uid = after.substr(0, colon);
  const std::string_view code = after.substr(colon + 1);
  if (!text::is_id(project) || !text::is_id(uid) || !code_ok(code)) return std::nullopt;
  return QrCode{std::string(project), std::string(uid), std::string(code)};
}

std::string claim_uid(std::string_view project, std::string_view uid) {
  if (project == kDefaultProject) return std::string(uid);
  std::string out(project);
  out += '/';
  out += uid;
  return out;
}

// Text without a '/' is taken as a uid of the default project. With a slash, only the first one
// splits, and the rest, including any later slashes, is left for is_id to judge as the uid.
std::optional<std::string> device_id(std::string_view typed) {
  const std::string_view t = text::trim(typed);
  const std::size_t slash = t.find('/');
  const std::string_view project = slash == std::string_view::npos ? kDefaultProject : t.substr(0, slash);
  const std::string_view uid = slash == std::string_view::npos ? t : t.substr(slash + 1);
  if (!text::is_id(project) || !text::is_id(uid)) return std::nullopt;
  return claim_uid(project, uid);
}

}  // namespace halmo_client::claim
