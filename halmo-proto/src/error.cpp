/*
 * Turns a ProtoError into its user-facing text, adding the detail only for a bad body.
 */
#include "halmo_proto/error.hpp"

namespace halmo_proto::error {

std::string display(const ProtoError& e) {
  switch (e.kind) {
    case ProtoError::Kind::BadId:
      return "mã không hợp lệ";
    case ProtoError::Kind::BadTopic:
      return "topic không hợp lệ";
    case ProtoError::Kind::BadBody:
      return "nội dung tin không hợp lệ: " + e.detail;
  }
  return {};  // unreachable: every kind is handled above
}

}  // namespace halmo_proto::error
