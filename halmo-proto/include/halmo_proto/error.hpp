// The library's protocol error: a topic or device body that cannot be read,
// or an identifier that breaks the rule. Its display texts are what a device
// agent or the server logs and answers with.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace halmo_proto::error {

struct ProtoError {
  enum class Kind : std::uint8_t {
    BadId,     // a project or uid breaks the identifier rule
    BadTopic,  // a topic cannot be read
    BadBody,   // a message body cannot be read; `detail` says why
  };

  Kind kind = Kind::BadBody;
  std::string detail;  // BadBody only; empty otherwise

  static ProtoError bad_id() { return {Kind::BadId, {}}; }
  static ProtoError bad_topic() { return {Kind::BadTopic, {}}; }
  static ProtoError bad_body(std::string detail) { return {Kind::BadBody, std::move(detail)}; }

  friend bool operator==(const ProtoError&, const ProtoError&) = default;
};

// "mã không hợp lệ", "topic không hợp lệ", "nội dung tin không hợp lệ: <detail>".
std::string display(const ProtoError& e);

}  // namespace halmo_proto::error
