// Event pictures of a live session: the queue that asks the camera, over the
// session's thumbnail channel, for the small pictures of recorded events and
// for the full-size photo the user wants to keep, one request at a time; and
// the records under which the page caches those pictures in browser storage.
//
// The queue reads no clock and does no I/O: the page feeds it the channel's
// messages and its periodic tick with the current time in milliseconds, and
// carries out the one `Out` each call returns. Only the answer whose "id"
// equals the request in flight is taken; a request ends 15000 ms after it was
// sent, whatever arrived in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_proto/thumb.hpp"

namespace halmo_client::evthumb {

namespace proto = halmo_proto::thumb;

// A request with no complete answer after this many ms has failed.
inline constexpr std::uint64_t kTimeoutMs = 15000;
// A wish the camera was too busy for is asked again no sooner than this.
inline constexpr std::uint64_t kBusyRetryMs = 2000;
// A wish given this many busy answers in a row is given up.
inline constexpr std::uint8_t kMaxBusy = 4;
// How many settled wishes are remembered, oldest forgotten first.
inline constexpr std::size_t kMaxFinished = 500;
// The largest corner of a detection box, in picture pixels.
inline constexpr std::uint32_t kMaxBoxCorner = 16384;

// One wanted thumbnail. Only `ts` goes to the camera; the page chooses `aux`
// and `opt` to tell apart pictures of one moment.
struct Wish {
  std::uint64_t ts = 0;
  std::uint64_t aux = 0;
  std::optional<std::uint8_t> opt;
  friend bool operator==(const Wish&, const Wish&) = default;
};

// A detection box by its corners, in picture pixels.
struct Box {
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;
  // A box is drawn only when x0 < x1, y0 < y1 and x1, y1 are at most
  // kMaxBoxCorner; every reader of a box asks this one rule.
  bool valid() const;
  friend bool operator==(const Box&, const Box&) = default;
};

// What is kept of a picture's header beside the picture.
struct Meta {
  std::uint64_t aux = 0;
  bool has_box = false;  // the corners mean nothing when false
  std::uint32_t x0 = 0;
  std::uint32_t y0 = 0;
  std::uint32_t x1 = 0;
  std::uint32_t y1 = 0;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  std::optional<std::uint8_t> diem;
  bool jpeg = false;
  // 0 person, 1 pet, 2 motion, 3 manual, 4 not said.
  std::uint8_t kind = 4;

  Box box() const { return {x0, y0, x1, y1}; }

  // The header's box (only when valid), size, score, whether the codec is
  // exactly "jpeg", and what was detected.
  static Meta of_head(const proto::Head& head, std::uint64_t aux);
  friend bool operator==(const Meta&, const Meta&) = default;
};

// Why a full-size photo cannot be had now; each has the sentence the page shows.
enum class PhotoFail : std::uint8_t {
  KhongCo = 0,    // the camera has no picture for that event
  DangBan = 1,    // the camera is busy
  Loi = 2,        // the camera failed to read it, or refused without a reason
  Codec = 3,      // the camera does not send JPEG photos
  NotOpen = 4,    // the channel is not open yet
  Closed = 5,     // the channel closed before the photo was in
  Timeout = 6,    // no complete answer in time
  BadData = 7,    // no length, too many bytes, or not a JPEG picture
  OtherPhoto = 8, // another photo is already pending or in flight
};
std::string_view message(PhotoFail reason);

// ---- What a call hands the page ----
struct Nothing {
  friend bool operator==(const Nothing&, const Nothing&) = default;
};
// Send this JSON text on the thumbnail channel.
struct Send {
  std::string text;
  friend bool operator==(const Send&, const Send&) = default;
};
// A complete thumbnail: store it, then confirm with `done`.
struct Thumb {
  proto::Head head;
  std::string bytes;
  Wish wish;
  std::uint64_t ts = 0;
  friend bool operator==(const Thumb&, const Thumb&) = default;
};
// A complete full-size photo, beginning with the JPEG start marker.
struct Photo {
  proto::Head head;
  std::string bytes;
  std::uint64_t ts = 0;
  friend bool operator==(const Photo&, const Photo&) = default;
};
struct PhotoFailed {
  std::uint64_t ts = 0;
  PhotoFail reason = PhotoFail::Loi;
  friend bool operator==(const PhotoFailed&, const PhotoFailed&) = default;
};
using Out = std::variant<Nothing, Send, Thumb, Photo, PhotoFailed>;

// ---- The request in flight ----
struct Idle {
  friend bool operator==(const Idle&, const Idle&) = default;
};
struct Asking {
  std::uint64_t since = 0;
  Wish wish;
  std::uint32_t req_id = 0;
  bool full = false;
  friend bool operator==(const Asking&, const Asking&) = default;
};
struct Receiving {
  proto::Head head;
  std::string bytes;
  Wish wish;
  std::uint64_t since = 0;  // the request's time, not the header's
  std::uint32_t want = 0;
  bool full = false;
  friend bool operator==(const Receiving&, const Receiving&) = default;
};
struct Handed {
  std::uint64_t since = 0;  // when the thumbnail was handed over
  Wish wish;
  friend bool operator==(const Handed&, const Handed&) = default;
};
using Job = std::variant<Idle, Asking, Receiving, Handed>;

class Queue {
 public:
  // `seq` is the first request id; 0 is never used.
  explicit Queue(std::uint32_t seq = 1) : seq_(seq == 0 ? 1 : seq) {}

  // The channel opened: start asking from the kept lists.
  Out open(std::uint64_t now);
  // The channel closed: a full-size photo pending or in flight fails, a
  // thumbnail in flight is dropped (and asked again after `open`).
  Out closed();
  // The thumbnails wanted now, in the order of asking; what was settled or
  // put off stays so.
  Out want(std::span<const std::uint64_t> times, std::uint64_t now);
  Out want_wishes(std::span<const Wish> wishes, std::uint64_t now);
  // The full-size photo of one event; it goes ahead of every thumbnail.
  Out fetch_photo(std::uint64_t ts, std::uint64_t now);
  // No thumbnail is asked for again; full-size photos still are.
  void stop();
  // The page's periodic call: ends a request past its time, or starts one.
  Out tick(std::uint64_t now);
  Out on_text(std::string_view text, std::uint64_t now);
  Out on_binary(std::string_view bytes, std::uint64_t now);
  // The page stored the thumbnail of `ts`, or has it already: it is not
  // asked for again.
  Out done(std::uint64_t ts, std::uint64_t now);
  // Whether a wish with this time was settled (received or given up).
  bool settled(std::uint64_t ts) const;

  const Job& job() const { return job_; }
  bool is_open() const { return open_; }
  bool is_stopped() const { return stopped_; }
  std::optional<std::uint64_t> pending_photo() const { return photo_; }

 private:
  struct Later {
    Wish wish;
    std::uint64_t at = 0;
  };
  struct Tries {
    Wish wish;
    std::uint8_t count = 0;
  };

  Out pick(std::uint64_t now);
  void settle(const Wish& wish);
  Out fail_and_next(const Wish& wish, std::uint64_t now);
  Out busy(const Wish& wish, std::uint64_t now);
  bool is_finished(const Wish& wish) const;
  bool is_later(const Wish& wish) const;
  bool is_wanted(const Wish& wish) const;
  bool full_in_flight() const;
  std::uint32_t take_id();

  std::optional<std::uint64_t> photo_;
  std::vector<Wish> wants_;
  std::vector<Later> later_;
  std::vector<Tries> tries_;
  std::deque<Wish> finished_;
  Job job_;
  std::uint32_t seq_ = 1;
  bool open_ = false;
  bool stopped_ = false;
};

// ---- Cached pictures in browser storage ----

inline constexpr std::string_view kKeyPrefix = "halmo.evthumb.";
inline constexpr std::string_view kCapKeyPrefix = "halmo.cap.thumb.";
inline constexpr std::string_view kJpegUrlPrefix = "data:image/jpeg;base64,";
// `record` and the still pictures' records stay within this many bytes.
inline constexpr std::size_t kMaxRecordBytes = 120000;

// A cached event picture: the camera number and the event time.
struct EventKey {
  std::int64_t camera = 0;
  std::uint64_t ts = 0;
  friend bool operator==(const EventKey&, const EventKey&) = default;
  friend auto operator<=>(const EventKey&, const EventKey&) = default;
};

// "halmo.evthumb.<camera>.<ts>".
std::string key(std::int64_t camera, std::uint64_t ts);
// Only a key exactly as `key` writes it: no "+", no leading zeros, no "-0".
std::optional<EventKey> parse_key(std::string_view key);
// "halmo.cap.thumb.<camera>".
std::string cap_key(std::int64_t camera);
// Only a key exactly as `cap_key` writes it.
std::optional<std::int64_t> cap_dev_of_key(std::string_view key);

// A JPEG data URL with at least one character after its prefix.
bool valid_url(std::string_view url);

// The older form, "<now>|<url>": none for a url that is not a JPEG data URL
// or a record over kMaxRecordBytes.
std::optional<std::string> record(std::uint64_t now, std::string_view url);
// "<now>|m=<ten fields>|<url>": none for a url that is not a JPEG data URL.
std::optional<std::string> record_with(std::uint64_t now, const Meta& meta, std::string_view url);

struct Stored {
  std::uint64_t at = 0;       // when it was stored, ms; 0 for a bare url
  std::optional<Meta> meta;   // only in the current form
  std::string_view url;       // a slice of the text read
  friend bool operator==(const Stored&, const Stored&) = default;
};
// Any of the three forms; none on any malformed part.
std::optional<Stored> read_full(std::string_view text);
// `read_full` without the Meta.
std::optional<std::pair<std::uint64_t, std::string_view>> read(std::string_view text);

struct Entry {
  EventKey key;
  std::uint64_t stored = 0;
};
// The keys to delete so that `keep` records stay, oldest stored first (then
// by camera and time); `except`, the record just written, is never deleted
// and counts toward `keep`.
std::vector<EventKey> evict(std::span<const Entry> entries, std::size_t keep, std::optional<EventKey> except);

}  // namespace halmo_client::evthumb
