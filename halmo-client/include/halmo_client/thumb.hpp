// The latest still picture of each camera, cached in browser storage so that
// cards and the viewer show it at once, and the small rules around pictures:
// the names photos are saved under, how the page saves one, the caption of a
// still, and the Base64 payload of a picture held as a data URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halmo_client::thumb {

inline constexpr std::string_view kKeyPrefix = "halmo.thumb.";
// How many stills the page keeps.
inline constexpr std::size_t kKeep = 12;

// "halmo.thumb.<camera>".
std::string key(std::int64_t camera);
// The camera of a still's key; "+7" and "007" read as 7.
std::optional<std::int64_t> id_of_key(std::string_view key);

// "<ts>|<url>" with `ts` cut to whole milliseconds (held at the signed 64-bit
// limits). None for a time that is not finite, a url that is not a JPEG data
// URL, or a record over 120000 bytes.
std::optional<std::string> encode(double ts, std::string_view url);
// The time and the url (a slice of `record`); none on any malformed part.
std::optional<std::pair<double, std::string_view>> decode(std::string_view record);

struct Entry {
  std::int64_t camera = 0;
  double ts = 0;
};
// The cameras whose stills to delete so that `keep` stay: the oldest (times
// in their total order), then the lowest camera numbers.
std::vector<std::int64_t> evict(std::span<const Entry> entries, std::size_t keep);

// ---- Saving and showing pictures ----

// "halmo-YYYYMMDD-HHMMSS.jpg" of the local time of `ts` (ms; a time that is
// not finite counts as 0), `tz` minutes east of UTC.
std::string photo_name(double ts, std::int32_t tz);

// How the page saves a photo.
enum class PhotoRoute : std::uint8_t {
  Bridge = 0,      // through the hosting app's photo bridge
  Browser = 1,     // as a download, in a browser or an app not on Android
  AndroidApp = 2,  // inside the app on Android, without a bridge
};
PhotoRoute photo_path(bool in_app, std::string_view agent, bool bridge);

// "Ảnh lúc HH:MM" on the day of `now` (or for a time ahead of it), "Ảnh lúc
// HH:MM hôm qua" the local day before, "Ảnh ngày DD/MM" earlier in the same
// year, "Ảnh ngày DD/MM/YYYY" before that. None when either time is not
// finite. Times in ms.
std::optional<std::string> shot_label(double ts, double now, std::int32_t tz);

// The largest photo the page hands on, and the longest JPEG data URL of one.
inline constexpr std::size_t kMaxPhotoBytes = 10485760;
inline constexpr std::size_t kMaxJpegUrlBytes = 23 + (kMaxPhotoBytes + 2) / 3 * 4;

// The Base64 payload of a JPEG data URL of 24 to kMaxJpegUrlBytes bytes (a
// slice of `url`); none otherwise. The payload itself is not decoded here.
std::optional<std::string_view> jpeg_base64(std::string_view url);

}  // namespace halmo_client::thumb
