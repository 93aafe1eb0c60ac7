// Claim codes: the text printed as a QR code on a device's label. It names
// the device's project and uid and carries the secret that proves possession
// of the device; the add-device screens read it from a scanned or pasted
// text and send uid and code in a claim request. Device ids are the page's
// short form: the uid alone in the default project, else "project/uid".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halmo_client::claim {

// The project whose devices go by their uid alone.
inline constexpr std::string_view kDefaultProject = "halmo";

// A claim code read from a label.
struct QrCode {
  std::string project;     // an id: 1 to 32 of ASCII letters, digits, "-", "_"
  std::string uid;         // same rule
  std::string claim_code;  // 1 to 64 bytes of printable ASCII without space

  // `claim_uid` of project and uid.
  std::string device_id() const;

  friend bool operator==(const QrCode&, const QrCode&) = default;
};

// "QrCode { project: …, uid: …, claim_code: <ẩn> }": the code is a secret
// and never printed.
std::string debug(const QrCode& code);

// True when the trimmed text is longer than 5 bytes and starts with "halmo:"
// in any ASCII letter case.
bool looks_like_qr(std::string_view text);

// "halmo:" (any case), project, "/", uid, ":", claim code, white space
// allowed around the whole. Only the first ":" after the uid ends it, so the
// code may hold more. The three parts keep their case; any rule broken
// gives none.
std::optional<QrCode> parse_qr(std::string_view text);

// The uid when the project is exactly "halmo", else "project/uid".
std::string claim_uid(std::string_view project, std::string_view uid);

// A typed device id in normal form: "project/uid" or a uid of the default
// project, both parts ids; none otherwise (a second "/" would sit in the uid).
std::optional<std::string> device_id(std::string_view typed);

}  // namespace halmo_client::claim
