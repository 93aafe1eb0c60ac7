/*
 * Drives the recording-mode panel of a camera. It holds the last status read, plus at most one
 * each of a status request, a mode change and a card format, each tracked by its request ref and
 * send time. Callers report each send (asked, set_sent, format_sent), then each answer by ref
 * (on_ok, on_fail), a lost server link (on_lost) and the passing of time (tick). These calls
 * return a Step with an optional notice and a flag saying whether to ask for the status again.
 * view and format_block read the same state to draw the panel and to explain a refused format, and
 * the free functions at the end turn a status into its text lines.
 */
#include "halmo_client/recmode.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>

#include "halmo_client/fmt.hpp"
#include "halmo_client/rec.hpp"
#include "halmo_proto/number.hpp"

namespace halmo_client::recmode {
namespace {

using halmo_proto::number::u128;

// How long each request may go unanswered before tick gives it up: status 30 s, mode change 65 s,
// format 210 s.
constexpr std::uint64_t kAskTimeoutMs = 30000;
constexpr std::uint64_t kSetTimeoutMs = 65000;
constexpr std::uint64_t kFormatTimeoutMs = 210000;
// Gap between status polls while a format's outcome is unknown.
constexpr std::uint64_t kPollMs = 30000;
// How long the formatted headline stays after tick first sees it.
constexpr std::uint64_t kFormattedHeadlineMs = 5000;

// Notices of the mode change.
constexpr std::string_view kSetUnsent = "Mất kết nối tới máy chủ. Chưa đổi chế độ ghi.";
constexpr std::string_view kSetUnsure = "Camera chưa trả lời. Chưa rõ đã đổi chế độ ghi chưa.";
constexpr std::string_view kSetLost = "Mất kết nối tới máy chủ. Chưa rõ đã đổi chế độ ghi chưa.";
constexpr std::string_view kSetOff = "Đã tắt ghi";
constexpr std::string_view kSavedCardBroken = "Đã lưu. Thẻ nhớ bị lỗi nên camera chưa ghi.";
constexpr std::string_view kSavedNoCard = "Đã lưu. Chưa có thẻ nhớ nên camera chưa ghi.";
// Notices of the format.
constexpr std::string_view kFormatUnsent = "Mất kết nối tới máy chủ. Chưa định dạng thẻ nhớ.";
constexpr std::string_view kFormatUnsure = "Camera chưa trả lời. Kiểm tra lại thẻ nhớ sau ít phút.";
constexpr std::string_view kFormatLost = "Mất kết nối tới máy chủ. Kiểm tra lại thẻ nhớ sau ít phút.";
// Headlines.
constexpr std::string_view kNeedsFirmware = "Camera cần cập nhật firmware để chọn chế độ ghi.";
constexpr std::string_view kCameraOffline = "Camera đang mất kết nối";
constexpr std::string_view kFormatted = "Đã định dạng thẻ nhớ";

// A clock that steps back gives 0 rather than wrapping.
std::uint64_t since(std::uint64_t now, std::uint64_t then) { return now > then ? now - then : 0; }

// False when nothing is in flight or when the answer belongs to another request. It takes either
// kind of tracked request.
bool matches(const auto& request, std::string_view ref) { return request && request->ref == ref; }

// A read-only card still counts, so it can still be offered for formatting.
bool usable_card(const RecStatus& s) { return s.card == RecCard::Ok || s.card == RecCard::Ro; }

std::optional<RecMode> known(RecMode mode) {
  if (mode == RecMode::Unknown) return std::nullopt;
  return mode;
}

// Step's second field tells the caller to ask for the status again.
Step notice(std::string_view text, bool ask = false) { return Step{std::string(text), ask}; }

std::string_view mode_changed(RecMode mode) {
  switch (mode) {
    case RecMode::Events:
      return "Đã đổi: chỉ ghi khi có sự kiện";
    case RecMode::All:
      return "Đã đổi: ghi liên tục và sự kiện";
    case RecMode::Off:
      return kSetOff;
    case RecMode::Unknown:
      break;
  }
  return "Đã đổi chế độ ghi";
}

// A timeout gets the same uncertain notice that tick gives when a format runs out of time.
std::string_view format_failed(ErrorCode code) {
  switch (code) {
    case ErrorCode::NotOwner:
      return "Chỉ chủ camera được định dạng thẻ nhớ.";
    case ErrorCode::TooMany:
      return "Gửi quá nhanh. Chờ vài giây rồi thử lại.";
    case ErrorCode::Offline:
      return "Camera đang mất kết nối. Chưa định dạng thẻ nhớ.";
    case ErrorCode::Busy:
      return "Camera đang bận việc khác với thẻ nhớ. Chờ một lát rồi thử lại.";
    case ErrorCode::Unsupported:
      return "Camera cần cập nhật firmware để định dạng thẻ nhớ.";
    case ErrorCode::Timeout:
      return kFormatUnsure;
    case ErrorCode::NoCard:
      return "Camera không thấy thẻ nhớ. Chưa định dạng.";
    case ErrorCode::ApplyFailed:
      return "Không định dạng được thẻ nhớ. Thử lại hoặc thay thẻ khác.";
    default:
      return "Chưa định dạng được thẻ nhớ. Thử lại sau.";
  }
}

// The notice of a refused mode change, and whether to ask for the status
// again when the answer carried none.
struct SetFailure {
  std::string_view notice;
  // Used only when the refusal came without a status; with a status, the state is already known.
  bool ask_without_status;
};

SetFailure set_failed(ErrorCode code, const std::optional<RecStatus>& status) {
  switch (code) {
    case ErrorCode::TooMany:
      return {"Đổi quá nhanh. Chờ vài giây rồi thử lại.", false};
    case ErrorCode::Offline:
      return {"Camera đang mất kết nối. Chưa đổi chế độ ghi.", false};
    case ErrorCode::Busy:
      return {"Camera đang đổi chế độ ghi. Chờ một lát rồi thử lại.", true};
    case ErrorCode::Unsupported:
      return {kNeedsFirmware, false};
    case ErrorCode::Timeout:
      return {kSetUnsure, true};
    case ErrorCode::NoCard:
      // The mode was saved; the camera just has nothing to record on.
      if (status && status->mode == RecMode::Off) return {kSetOff, false};
      if (status && status->card == RecCard::Ro) return {kSavedCardBroken, false};
      return {kSavedNoCard, false};
    case ErrorCode::ApplyFailed:
      return {"Camera không đổi được chế độ ghi. Thử lại sau.", true};
    case ErrorCode::Internal:
      return {"Chưa đổi được chế độ ghi. Thử lại sau.", true};
    default:
      return {"Chưa đổi được chế độ ghi. Thử lại sau.", false};
  }
}

}  // namespace

// ---- Card ----

void Card::forget_status(Note why) {
  status_.reset();
  note_ = why;
}

void Card::asked(std::optional<std::string> ref, std::uint64_t now_ms) {
  // A status request that never left keeps any status already known. Only when there is none does
  // the panel show the lost link.
  if (!ref) {
    ask_unsent_ = true;
    if (!status_) note_ = Note::Lost;
    return;
  }
  asking_ = Request{std::move(*ref), now_ms};
  note_.reset();
  ask_unsent_ = false;
}

Step Card::set_sent(RecMode mode, std::optional<std::string> ref, std::uint64_t now_ms) {
  if (!ref) return notice(kSetUnsent);
  setting_ = ModeChange{std::move(*ref), now_ms, mode};
  // A new change drops a pending status request, so that request's answer no longer matches and is
  // ignored. Setting the headline to Over also ends any formatted headline.
  asking_.reset();
  headline_ = Headline::Over;
  return {};
}

Step Card::format_sent(std::optional<std::string> ref, std::uint64_t now_ms) {
  if (!ref) return notice(kFormatUnsent);
  formatting_ = Request{std::move(*ref), now_ms};
  asking_.reset();
  headline_ = Headline::Over;
  // A new format clears any earlier doubt about the last one.
  format_unsure_ = false;
  return {};
}

Step Card::on_ok(std::string_view ref, const RecStatus& status) {
  // Refs are checked in this order: format, then mode change, then status request. An answer for
  // no tracked ref changes nothing.
  if (matches(formatting_, ref)) {
    formatting_.reset();
    format_unsure_ = false;
    status_ = status;
    note_.reset();
    // tick turns this into a timed headline on its next call.
    headline_ = Headline::JustFormatted;
    return {};
  }
  if (matches(setting_, ref)) {
    setting_.reset();
    status_ = status;
    note_.reset();
    // The notice names the mode the camera reports, not the one asked for.
    return notice(mode_changed(status.mode));
  }
  if (matches(asking_, ref)) {
    asking_.reset();
    status_ = status;
    // A fresh status settles an uncertain format.
    format_unsure_ = false;
    note_.reset();
  }
  return {};
}

Step Card::on_fail(std::string_view ref, ErrorCode code, const std::optional<RecStatus>& status) {
  if (matches(formatting_, ref)) {
    formatting_.reset();
    if (status) status_ = status;
    // Clears the format flag in the kept status, so view and can_format stop offering formatting.
    if (code == ErrorCode::Unsupported && status_) status_->format = false;
    bool ask = false;
    // Without a status, a busy or timed-out format is marked unsure, which makes tick poll.
    // Internal, apply and unknown failures ask once instead.
    if (!status) {
      if (code == ErrorCode::Busy || code == ErrorCode::Timeout) format_unsure_ = true;
      ask = code == ErrorCode::Internal || code == ErrorCode::ApplyFailed || code == ErrorCode::Unknown;
    }
    return notice(format_failed(code), ask);
  }
  if (matches(setting_, ref)) {
    setting_.reset();
    if (status) status_ = status;
    const SetFailure failure = set_failed(code, status);
    // Dropping the status right after storing it makes view show the firmware message instead of a
    // panel.
    if (code == ErrorCode::Unsupported) forget_status(Note::Firmware);
    // When the answer carries a status, no new request is needed.
    return notice(failure.notice, !status && failure.ask_without_status);
  }
  if (matches(asking_, ref)) {
    asking_.reset();
    if (code == ErrorCode::Unsupported) {
      forget_status(Note::Firmware);
    } else if (status) {
      status_ = status;
    } else if (!status_) {
      note_ = code == ErrorCode::TooMany ? Note::TooFast : code == ErrorCode::Offline ? Note::Offline : Note::Unread;
    }
  }
  return {};
}

Step Card::on_lost() {
  asking_.reset();
  // The note matters only while no status is known.
  if (!status_) note_ = Note::Lost;
  // A mode change is checked before a format; when a mode change was in flight, the call returns
  // there.
  if (setting_) {
    setting_.reset();
    return notice(kSetLost, true);
  }
  if (formatting_) {
    formatting_.reset();
    format_unsure_ = true;
    return notice(kFormatLost, true);
  }
  return {};
}

Step Card::tick(std::uint64_t now_ms) {
  // JustFormatted becomes Counting on the first tick after the format succeeded, and the headline
  // ends 5000 ms later.
  if (headline_ == Headline::JustFormatted) {
    headline_ = Headline::Counting;
    headline_since_ = now_ms;
  } else if (headline_ == Headline::Counting && since(now_ms, headline_since_) >= kFormattedHeadlineMs) {
    headline_ = Headline::Over;
  }
  // A format sent at 0 ms and still unanswered at a tick at 210000 ms is dropped, marked unsure
  // and followed by a status request.
  if (formatting_ && since(now_ms, formatting_->sent_ms) >= kFormatTimeoutMs) {
    formatting_.reset();
    format_unsure_ = true;
    return notice(kFormatUnsure, true);
  }
  if (setting_ && since(now_ms, setting_->sent_ms) >= kSetTimeoutMs) {
    setting_.reset();
    return notice(kSetUnsure, true);
  }
  if (asking_) {
    // While a status request is pending, the poll timer is cleared, so the 30 s gap counts from
    // when that request ended.
    if (since(now_ms, asking_->sent_ms) < kAskTimeoutMs) {
      last_poll_.reset();
      return {};
    }
    asking_.reset();
    // An unanswered request marks the panel unread only when no status is known.
    if (!status_) note_ = Note::Unread;
  }
  // Polling runs only while a format's outcome is unknown and nothing else is in flight.
  if (setting_ || formatting_ || !format_unsure_) {
    last_poll_.reset();
    return {};
  }
  // A format's outcome is unknown and nothing is in flight: ask again, 30 s
  // after the last request ended.
  if (!last_poll_) {
    // The first idle tick only starts the count.
    last_poll_ = now_ms;
    return {};
  }
  if (since(now_ms, *last_poll_) >= kPollMs) {
    last_poll_ = now_ms;
    // No notice, just a new status request.
    return Step{std::nullopt, true};
  }
  return {};
}

View Card::view(bool connected) const {
  if (!status_) {
    // The firmware note wins over the connection state.
    if (note_ == Note::Firmware) return Reading{std::string(kNeedsFirmware), false};
    if (!connected) return Reading{std::string(kCameraOffline), false};
    // No note means the first read is still under way. The flag is false here and true for the
    // notes handled below.
    if (!note_) return Reading{"Đang đọc chế độ ghi", false};
    switch (*note_) {
      case Note::Offline:
        return Reading{std::string(kCameraOffline), true};
      case Note::Lost:
        return Reading{"Mất kết nối tới máy chủ", true};
      case Note::TooFast:
        return Reading{"Hỏi quá nhanh. Chờ vài giây rồi thử lại.", true};
      case Note::Firmware:
      case Note::Unread:
        break;
    }
    return Reading{"Chưa đọc được chế độ ghi", true};
  }
  const RecStatus& s = *status_;
  const std::optional<RecMode> mode = known(s.mode);
  Ready ready;
  ready.lines = status_lines(s);
  ready.pending = setting_ || formatting_;
  // busy stays true in every branch except the connected, idle one.
  ready.busy = true;
  if (formatting_) {
    ready.headline = "Đang định dạng thẻ nhớ…";
    // During a format, the selection shows a mode change that is also in flight; otherwise it
    // shows the reported mode.
    ready.selected = setting_ ? std::optional<RecMode>(setting_->mode) : mode;
  } else if (setting_) {
    ready.headline = "Đang đổi chế độ ghi";
    ready.selected = setting_->mode;
  } else if (!connected) {
    ready.headline = kCameraOffline;
    ready.selected = mode;
  } else {
    // The formatted headline lasts while the state is JustFormatted or Counting.
    if (headline_ != Headline::Over) {
      ready.headline = kFormatted;
    } else if (!mode) {
      ready.headline = "Camera đang ở chế độ ghi mà bản app này chưa biết.";
    }
    ready.busy = false;
    ready.selected = mode;
  }
  // Formatting needs a connection, a card that is Ok or read-only, and the camera's format flag.
  const bool could = connected && usable_card(s) && s.format;
  if (ready.pending) {
    // With a request in flight, the button is shown disabled when formatting would otherwise be
    // possible, and hidden when it would not.
    ready.format = could ? FormatBtn::Disabled : FormatBtn::Hidden;
  } else {
    ready.format = !could ? FormatBtn::Hidden : format_unsure_ ? FormatBtn::Disabled : FormatBtn::Enabled;
  }
  return ready;
}

bool Card::can_format(bool connected) const {
  // True exactly when view would show the format button as Enabled.
  return connected && status_ && status_->format && usable_card(*status_) && !setting_ && !formatting_ &&
         !format_unsure_;
}

// Gives the first reason in this order, or none when formatting is possible. A connected camera
// with an Ok card and the format flag set, but with a mode change in flight or an unsure format,
// returns Busy.
std::optional<ErrorCode> Card::format_block(bool connected) const {
  if (can_format(connected)) return std::nullopt;
  if (!connected) return ErrorCode::Offline;
  if (!status_) return ErrorCode::Unknown;
  if (status_->card == RecCard::None || status_->card == RecCard::Unknown) return ErrorCode::NoCard;
  if (status_->format) return ErrorCode::Busy;
  return ErrorCode::Unsupported;
}

// ---- Texts ----

std::string size_label(std::uint64_t mb) {
  // Under 1024 MB the size is shown in whole MB. Above that it is shown in GB rounded to tenths,
  // halves away from zero: 1536 MB gives 15 tenths, which is 1.5 GB.
  if (mb < 1024) return std::to_string(mb) + " MB";
  const double tenths = halmo_proto::number::round_half_away(static_cast<double>(mb) / 1024 * 10);
  return fmt::decimal(tenths / 10) + " GB";
}

std::string card_line(const RecStatus& status) {
  switch (status.card) {
    case RecCard::Ok:
      // Free space is capped at the total, so the free figure never exceeds the total.
      return "Thẻ nhớ: còn " + size_label(std::min(status.free_mb, status.total_mb)) + " / " +
             size_label(status.total_mb);
    case RecCard::None:
      return "Chưa có thẻ nhớ";
    case RecCard::Ro:
      return "Thẻ nhớ bị lỗi, chỉ đọc được. Tháo ra kiểm tra hoặc thay thẻ.";
    case RecCard::Unknown:
      break;
  }
  return "Chưa rõ trạng thái thẻ nhớ";
}

std::optional<Capacity> capacity(const RecStatus& status) {
  // A card that reports zero total has no capacity, which also keeps the division below defined.
  if (status.card != RecCard::Ok || status.total_mb == 0) return std::nullopt;
  const std::uint64_t total = status.total_mb;
  const std::uint64_t used = total - std::min(status.free_mb, total);
  // u128 keeps used*100 from overflowing, and adding total/2 rounds the result: 333 MB used of
  // 1000 gives 33. Because used never exceeds total, the result fits in 8 bits.
  const u128 percent = (u128{used} * 100 + total / 2) / total;
  // The flag is set once more than 90% of the card is used.
  return Capacity{"Đã dùng " + size_label(used) + " / " + size_label(total), u128{used} * 10 > u128{total} * 9,
                  static_cast<std::uint8_t>(percent)};
}

std::string events_line(std::uint64_t n) {
  if (n > 0) return "Đang giữ " + std::to_string(n) + " sự kiện";
  return "Chưa giữ sự kiện nào";
}

std::vector<std::string> status_lines(const RecStatus& status) {
  std::vector<std::string> lines;
  // The card line is skipped only when the capacity line can stand in for it.
  if (status.card != RecCard::Ok || !capacity(status)) lines.push_back(card_line(status));
  switch (status.card) {
    case RecCard::Ok:
      lines.push_back(events_line(status.events));
      if (!status.recording) {
        lines.emplace_back("Không ghi");
      } else if (status.mode == RecMode::Events) {
        lines.emplace_back("Ghi khi có sự kiện");
      } else {
        lines.emplace_back("Đang ghi");
      }
      break;
    case RecCard::Ro:
    case RecCard::Unknown:
      if (status.events > 0) lines.push_back(events_line(status.events));
      break;
    case RecCard::None:
      break;
  }
  return lines;
}

std::optional<std::string> oldest_line(const RecStatus& status, std::int32_t tz) {
  // No date is shown without a card or without a known oldest time.
  if (status.card == RecCard::None || !status.oldest) return std::nullopt;
  return "Giữ được hình từ ngày " + rec::full_date_label(*status.oldest, tz);
}

std::string format_confirm_text(std::uint64_t events) {
  // The count of events is named only when there are any.
  if (events > 0)
    return "Toàn bộ " + std::to_string(events) + " sự kiện và hình ghi trên thẻ sẽ bị xoá, không lấy lại được.";
  return "Toàn bộ hình ghi trên thẻ sẽ bị xoá, không lấy lại được.";
}

}  // namespace halmo_client::recmode
