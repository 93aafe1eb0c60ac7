// The live view's readers of peer-connection text: codec lists with their
// format-parameter lines, and ICE candidate lines. The input is read as
// lines; each line is one codec "mime|fmtp" (no "|": no fmtp line) and is
// also tried as a candidate line, with and without a protocol field, and
// as an ICE server address.
// Every index returned must be a distinct H.264 or RTX codec of the list,
// H.264 before RTX, and all H.264 entries present.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check.hpp"
#include "halmo_client/rtc.hpp"
#include "halmo_proto/text.hpp"

namespace rtc = halmo_client::rtc;
namespace text = halmo_proto::text;

namespace {

std::vector<std::string_view> lines(std::string_view s) {
  std::vector<std::string_view> out;
  while (true) {
    const std::size_t nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    s.remove_prefix(nl + 1);
  }
}

void codec_order(const std::vector<std::string_view>& input) {
  std::vector<rtc::Codec> codecs;
  for (const std::string_view line : input) {
    const std::size_t bar = line.find('|');
    rtc::Codec c{std::string(line.substr(0, bar)), std::nullopt};
    if (bar != std::string_view::npos) c.fmtp = std::string(line.substr(bar + 1));
    codecs.push_back(std::move(c));
  }
  const std::vector<std::size_t> order = rtc::h264_codec_order(codecs);

  std::size_t h264 = 0;
  for (const rtc::Codec& c : codecs)
    if (text::ascii_iequals(c.mime, "video/h264")) ++h264;
  if (h264 == 0) {
    check(order.empty());
    return;
  }
  std::vector<bool> seen(codecs.size(), false);
  std::size_t h264_seen = 0;
  for (std::size_t at = 0; at < order.size(); ++at) {
    const std::size_t i = order[at];
    check(i < codecs.size() && !seen[i]);
    seen[i] = true;
    const bool is_h264 = text::ascii_iequals(codecs[i].mime, "video/h264");
    check(is_h264 || text::ascii_iequals(codecs[i].mime, "video/rtx"));
    if (is_h264) {
      check(h264_seen == at);  // no RTX before an H.264 entry
      ++h264_seen;
    }
  }
  check(h264_seen == h264);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string_view> all = lines(input);
  codec_order(all);
  for (const std::string_view line : all) {
    const bool tcp = rtc::is_tcp_candidate(line, std::nullopt);
    check(rtc::is_tcp_candidate(line, "tcp"));
    check(rtc::is_tcp_candidate(line, "udp") == tcp);
    (void)rtc::path_of(line, std::nullopt);
  }
  halmo_proto::rtc::IceServer server;
  server.urls.assign(all.begin(), all.end());
  (void)rtc::has_turn(std::vector<halmo_proto::rtc::IceServer>{server});
  return 0;
}
