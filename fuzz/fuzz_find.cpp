// The discovery and set-up datagram readers of both ends. Whatever a reader
// accepts must be written and read back unchanged, and nothing is read from
// a datagram over the size limit or without the expected nonce.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "check.hpp"
#include "halmo_proto/find.hpp"

namespace find = halmo_proto::find;

namespace {

void request(std::string_view bytes) {
  const auto req = find::FindReq::parse(bytes);
  if (!req) return;
  check(bytes.size() <= find::kMaxDatagramBytes && req->nonce.size() == find::kNonceDigits);
  const std::string written = req->to_bytes();
  // Rewriting drops unread keys and spaces and never escapes more, so it
  // never grows past what was read.
  check(written.size() <= bytes.size());
  check(find::FindReq::parse(written) == req);
}

void reply(std::string_view bytes) {
  const auto o = find::obj(bytes);
  const auto nonce = o ? find::s(*o, "nonce") : std::nullopt;
  // Read against the datagram's own nonce, and against one no JSON text can
  // carry.
  check(!find::FindReply::parse(bytes, "\xff"));
  if (!nonce) {
    check(!find::FindReply::parse(bytes, ""));
    return;
  }
  const auto read = find::FindReply::parse(bytes, *nonce);
  if (!read) return;
  if (const auto* nets = std::get_if<find::FindReply::Nets>(&read->v)) check(nets->nets.size() <= find::kMaxNets);
  const std::string written = read->to_bytes(*nonce);
  const auto again = find::FindReply::parse(written, *nonce);
  if (const auto* nets = std::get_if<find::FindReply::Nets>(&read->v)) {
    // The camera's writer cuts the list to what fits: a prefix comes back.
    check(written.size() <= find::kMaxDatagramBytes && again.has_value());
    const auto& back = std::get<find::FindReply::Nets>(again->v).nets;
    check(back.size() <= nets->nets.size() && std::equal(back.begin(), back.end(), nets->nets.begin()));
  } else if (written.size() <= find::kMaxDatagramBytes) {
    // Absent identity texts are written empty, so a rewrite may grow.
    check(again == read);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  request(bytes);
  reply(bytes);
  return 0;
}
