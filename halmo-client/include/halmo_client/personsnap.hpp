// Person snapshots beside recordings: the server keeps the stills a camera
// took when it saw a person and lists them by time. This builds the REST
// paths of those lists and frames, picks the snapshot that belongs to a
// moment (within 120 s of it), tells whether a moment was recorded, names
// the H.264 codec of a received frame for the browser's decoder, keys the
// page's cached snapshot rows, and turns a snapshot into the event-picture
// record so it is shown like an event photo. Times are whole Unix seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/evthumb.hpp"
#include "halmo_client/rec.hpp"
#include "halmo_client/replay.hpp"
#include "halmo_proto/api.hpp"

namespace halmo_client::personsnap {

using halmo_proto::api::PersonSnap;

// A snapshot belongs to a moment when their times differ by at most this.
inline constexpr std::int64_t kHalfWindow = 120;
inline constexpr std::string_view kRowKeyPrefix = "halmo.evsnap.";

// The times a snapshot list covers, both included.
struct Range {
  std::int64_t from = 0;
  std::int64_t to = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// "/v1/devices/<camera>/person/<at>": one snapshot's full frame.
std::string frame_path(std::int64_t camera, std::int64_t at);
// "/v1/devices/<camera>/latest".
std::string latest_path(std::int64_t camera);
// "/v1/devices/<camera>/person?from=<from>&to=<to>".
std::string window_path(std::int64_t camera, std::int64_t from, std::int64_t to);
// The list around one moment, `range(t)`.
std::string list_path(std::int64_t camera, std::uint64_t t);
// The list covering every time given, 120 s to each side; none for no times.
std::optional<std::string> span_path(std::int64_t camera, std::span<const std::uint64_t> times);
// t ± 120 within 0 and the largest signed time.
Range range(std::uint64_t t);

// The snapshot nearest to t within 120 s, the earlier one on a tie; none
// for a negative t.
const PersonSnap* closest(std::span<const PersonSnap> snaps, std::int64_t t);
// `closest` as a copy, none when no list has come yet.
std::optional<PersonSnap> next(const std::optional<std::vector<PersonSnap>>& snaps, std::int64_t t);
// `closest`, only when it has a picture of a known size; a nearer snapshot
// without a picture is not passed over for a farther one.
const PersonSnap* row_snap(std::span<const PersonSnap> snaps, std::int64_t t);
// The earliest non-negative snapshot time from `from` to `to`, both included.
std::optional<std::int64_t> first_in(std::span<const PersonSnap> snaps, std::int64_t from, std::int64_t to);
// Whether t lies in a recorded span (start included, end not), known only
// once the recording index has loaded.
bool rec_at(replay::Load state, std::span<const rec::Span> spans, std::uint64_t t);

// "avc1." and the profile, constraint and level bytes of the first sequence
// parameter set of an Annex B stream, in upper-case hex; none when there is
// none or it is cut short.
std::optional<std::string> codec_of(std::string_view bytes);

// "halmo.evsnap.<camera>.<at>".
std::string row_key(std::int64_t camera, std::int64_t at);
// The time of a row key; the camera part is not looked at.
std::optional<std::int64_t> row_key_at(std::string_view key);

// The snapshot as an event picture of a person: its box (left, top, width,
// height) turned into corners when valid, its size, its score up to 100.
evthumb::Meta meta(const PersonSnap& snap);

}  // namespace halmo_client::personsnap
