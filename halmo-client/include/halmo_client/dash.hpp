// The user's dashboards: up to 12 named pages, each an ordered list of up to
// 40 cards. Editing pages and cards, the card editor's draft, the devices a
// card can use, stable identities of cards across layout reloads, and the
// save and reload state of the layout; and, for showing them, each card's
// view model, the histories a page needs and a chart card's lines. Every
// operation either succeeds
// completely or refuses with an `EditError` and leaves the pages as they
// were. Cards of a kind this program does not know (written by a newer one)
// can be kept, moved, resized and removed, never edited; their unknown
// fields and kept keys survive every operation.
//
// Lengths count characters after trimming white space at both ends; ids and
// flags compare exactly. Times are seconds, passed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_client/backoff.hpp"
#include "halmo_client/chart.hpp"
#include "halmo_client/overview.hpp"
#include "halmo_client/store.hpp"
#include "halmo_proto/amp.hpp"
#include "halmo_proto/api.hpp"
#include "halmo_proto/dash.hpp"
#include "halmo_proto/kind.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_client::dash {

using halmo_proto::dash::Card;
using halmo_proto::dash::CardKind;
using halmo_proto::dash::CardKindWord;
using halmo_proto::dash::CardSize;
using halmo_proto::dash::Metric;
using halmo_proto::dash::MetricWord;
using halmo_proto::dash::Page;
using halmo_proto::dash::Range;
using halmo_proto::dash::RangeWord;
using halmo_proto::dash::Scope;
using halmo_proto::dash::ScopeWord;
using store::DeviceState;

// The finite numbers of `values`, in their order; NaN and infinities are
// dropped and nothing else changes. Charts and dials rely on exactly this.
std::vector<double> finite_values(std::span<const double> values);

// ---- Refusals ----

enum class EditError : std::uint8_t {
  NameEmpty,       // "Nhập tên trang"
  NameTooLong,     // "Tên trang tối đa 24 ký tự"
  TooManyPages,    // "Đã đủ 12 trang, xoá bớt một trang để thêm"
  PageFull,        // "Trang đã đủ 40 thẻ"
  PageGone,        // "Trang này đã bị xoá"
  CardGone,        // "Thẻ này đã bị xoá"
  NoDevice,        // "Chọn thiết bị cho thẻ"
  TooManyDevices,  // "Chọn tối đa 2 thiết bị"
  TextTooLong,     // "Chữ trên thẻ tối đa 40 ký tự"
  UnknownKind,     // "Loại thẻ này cần bản app mới hơn"
};
std::string_view message(EditError error);

template <typename T>
using Edited = halmo_proto::Result<T, EditError>;

// ---- Pages ----

// The first page with that id, or null.
const Page* page(const std::vector<Page>& pages, std::string_view id);
Page* page_mut(std::vector<Page>& pages, std::string_view id);
// The wanted id when it is given and a page has it; else none, and the
// caller falls back to a page of its own choice.
std::optional<std::string> resolve_page(const std::vector<Page>& pages, std::optional<std::string_view> wanted);

// The trimmed name: `NameEmpty` when blank, `NameTooLong` beyond 24 characters.
Edited<std::string> clean_name(std::string_view name);
// The first id "p" + base-36 number (lower-case digits, no padding) that no
// page uses, trying `start`, then `start` + 1 and so on.
std::string new_page_id(const std::vector<Page>& pages, std::uint64_t start);
// Appends an empty page and gives its id. The name is checked before the
// page count (`TooManyPages` at 12).
Edited<std::string> add_page(std::vector<Page>& pages, std::string_view name, std::uint64_t start);
// The name is checked before the id (`PageGone`).
std::optional<EditError> rename_page(std::vector<Page>& pages, std::string_view id, std::string_view name);
// The page to show next: the one that now stands where the removed one
// stood, else the one before it, else none (no page left).
Edited<std::optional<std::string>> delete_page(std::vector<Page>& pages, std::string_view id);
std::string delete_page_question(std::string_view name);
// The distinct device ids of the page's cards of a known kind, in order of
// first mention.
std::vector<std::int64_t> page_devices(const Page& page);

// ---- Cards ----

// Appends a card of `kind` for the distinct ids (first occurrence kept); an
// absent size is the kind's default. A title card keeps no ids, takes the
// trimmed text (at most 40 characters, "Nhóm thẻ" when blank) and is always
// Large; other cards ignore `text`. Refuses, in this order: `UnknownKind`,
// `PageFull`, `NoDevice` / `TooManyDevices`, `TextTooLong`. The new index.
Edited<std::size_t> add_card(Page& page, const CardKind& kind, std::span<const std::int64_t> ids,
                             std::optional<CardSize> size, std::string_view text);
Edited<Card> remove_card(Page& page, std::size_t index);
// Takes the card out at `from` and inserts it at `to`, an index into the
// list after the removal. False, changing nothing, unless both indices are
// in range and differ.
bool move_card(Page& page, std::size_t from, std::size_t to);
// "Thẻ đã chuyển tới vị trí 3 trên 7" for index 2 of 7.
std::string moved_text(std::size_t index, std::size_t count);
// Small → Medium → Large → Small; a title card is (and stays) Large.
Edited<CardSize> cycle_size(Page& page, std::size_t index);
// Grid columns the card takes: Small 1, Medium 2 (1 on a narrower grid),
// Large all of them; never less than 1.
std::uint32_t span(CardSize size, std::uint32_t columns);
// The page exists and still holds exactly `card` at `index`: the card under
// edit did not change meanwhile.
bool card_still(const std::vector<Page>& pages, std::string_view page_id, std::size_t index, const Card& card);
// "Tắt {device}?" when the card asks before a switch turns off; none when
// turning on or when the card does not ask.
std::optional<std::string> confirm_question(const Card& card, std::string_view device_name, bool turning_on);

// ---- Card editor ----

// The editor's state of one card; `of` reads it with every default shown.
struct CardDraft {
  std::string name;
  std::string text;
  std::vector<std::int64_t> devices;
  ScopeWord scope = ScopeWord::Page;
  MetricWord metric = MetricWord::Temp;
  RangeWord range = RangeWord::H24;
  bool spark = true;
  bool lines = false;
  bool live = false;
  bool confirm = false;

  static CardDraft of(const Card& card);
  friend bool operator==(const CardDraft&, const CardDraft&) = default;
};

// Writes the draft back into the card at `index`, keeping the fields the
// kind does not offer, the kind, the size and the kept keys. Defaults are
// stored as absent. An unknown range or scope word the draft still shows as
// its default is kept. On a refusal the page is unchanged.
std::optional<EditError> apply_draft(Page& page, std::size_t index, const CardDraft& draft);

// Page when absent or unknown.
ScopeWord scope_of(const Card& card);
// 24h when absent or unknown.
RangeWord range_of(const Card& card);
// Temp when absent or unknown, and for a chart asked to show both.
MetricWord metric_of(const Card& card);
// "Nhiệt độ" (also for an unknown word), "Độ ẩm", "Cả hai".
std::string_view metric_label(const Metric& metric);
// "6 giờ", "24 giờ" (also for an unknown word), "7 ngày".
std::string_view range_label(const Range& range);
// "Mọi thiết bị" for all, "Thiết bị trên trang" otherwise.
std::string_view scope_label(const Scope& scope);

// The point a value or chart card shows by default: the first number point
// that cannot be written, of the temperature-humidity sensor, switch and
// four-relay kinds only (in effect the sensor's "temperature").
const halmo_proto::kind::PointDef* main_point(halmo_proto::kind::Kind kind);
// Value and chart cards: a kind with a main point; camera, switch, amp:
// that very kind; every other card kind: none.
bool device_fits(const CardKind& card_kind, halmo_proto::kind::Kind device_kind);
// The ids of the store devices that fit, in store order.
std::vector<std::int64_t> device_choices(std::span<const DeviceState> devices, const CardKind& kind);
// The selection after tapping `id`: one-device cards take exactly [id]; a
// chart toggles it, keeping the last two; other cards select nothing.
std::vector<std::int64_t> pick_device(const CardKind& kind, std::span<const std::int64_t> selected, std::int64_t id);

// ---- Identities ----

// Identities of cards for the page's keyed lists: a card keeps its identity
// across a layout reload while an equal card stands on the same page; a
// changed card, or one moved to another page, gets a new one. An identity
// is never handed out twice; the first is 1.
struct CardIds {
  std::uint64_t next_id = 0;  // the last identity handed out
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> by_page;  // one per card, in card order

  // Empty for a page not known.
  std::span<const std::uint64_t> of(std::string_view page_id) const;
  // Replaces the map for `new_pages`; pages that left lose their entry.
  void follow(const std::vector<Page>& old_pages, const std::vector<Page>& new_pages);

  friend bool operator==(const CardIds&, const CardIds&) = default;
};

// ---- Saving and reloading ----

// A save that is due, based on layout version `ver`.
struct SaveRequest {
  std::uint64_t ver = 0;
  friend bool operator==(const SaveRequest&, const SaveRequest&) = default;
};

// The layout's save and reload state. The page reports edits and the
// outcome of each save and reload; `due` says when to send. Failures back
// off by the client's one retry rule (1, 2, 4, 8, 16, then 30 s). No edit is
// ever dropped: one made while a save or a reload is on its way makes the
// layout dirty again once that ends.
class Sync {
 public:
  struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
  };
  struct Dirty {
    double since = 0;  // the last unsaved edit
    friend bool operator==(const Dirty&, const Dirty&) = default;
  };
  struct Saving {
    std::uint64_t ver = 0;
    friend bool operator==(const Saving&, const Saving&) = default;
  };
  struct Reloading {
    friend bool operator==(const Reloading&, const Reloading&) = default;
  };
  using State = std::variant<Idle, Dirty, Saving, Reloading>;

  explicit Sync(std::uint64_t ver = 0) : ver_(ver) {}

  const State& state() const { return state_; }
  // The layout version the next save is based on.
  std::uint64_t ver() const { return ver_; }
  std::optional<double> edit_during_save() const { return edit_during_save_; }
  std::optional<double> save_retry_at() const { return save_retry_at_; }
  std::optional<double> reload_retry_at() const { return reload_retry_at_; }
  // Consecutive failures, at most 16.
  std::uint32_t save_failures() const { return save_backoff_.attempt; }
  std::uint32_t reload_failures() const { return reload_backoff_.attempt; }
  bool reload_warned() const { return reload_warned_; }

  // The user changed the layout.
  void edited(double now);
  // A save, when the layout is dirty, a second has passed since the last
  // edit and no retry is pending before `now`; the state is then Saving.
  std::optional<SaveRequest> due(double now);
  // The save went through and the server holds version `ver`. Ignored
  // unless saving.
  void saved(std::uint64_t ver);
  // The save failed: dirty again, due as soon as the back-off allows (or a
  // second after an edit made meanwhile). The message shows in every state.
  std::string_view failed(double now);
  // The page starts (or retries) fetching the layout; an unsaved edit is
  // carried through the reload.
  void reloading();
  // The layout came back at version `ver`. Ignored unless reloading.
  void reloaded(std::uint64_t ver);
  // While reloading: the next attempt backs off, and the first failure in a
  // row gives "Chưa tải được bố cục mới". Otherwise nothing changes.
  std::optional<std::string_view> reload_failed(double now);

  friend bool operator==(const Sync&, const Sync&) = default;

 private:
  State state_;
  std::uint64_t ver_ = 0;
  std::optional<double> edit_during_save_;
  std::optional<double> edit_during_reload_;
  std::optional<double> save_retry_at_;
  std::optional<double> reload_retry_at_;
  backoff::Backoff save_backoff_;
  backoff::Backoff reload_backoff_;
  bool reload_warned_ = false;
};

// ---- Card views ----

using overview::Graded;
using overview::Level;

enum class CardState : std::uint8_t {
  Ready,
  Waiting,  // no live data seen yet
  Gone,     // the device is not in the store
  Offline,
  TooNew,   // the card kind needs a newer program
};

// A second point shown beside the first on a value card.
struct Second {
  std::optional<std::pair<std::string, std::string>> parts;
  std::string key;
  std::string unit;
  friend bool operator==(const Second&, const Second&) = default;
};

struct Series {
  std::string name;                  // the device's
  std::vector<std::int64_t> limits;  // the finite threshold minimum, then maximum, in thousandths
  std::string key;
  std::string unit;
  std::int64_t device = 0;
  friend bool operator==(const Series&, const Series&) = default;
};

struct AlertItem {
  std::string name;
  std::string text;
  std::int64_t device = 0;
  Level level = Level::Normal;
  friend bool operator==(const AlertItem&, const AlertItem&) = default;
};

// One amplifier channel as a card shows it. Line states: 0 normal, 1 not
// playing, 2 and 3 faults.
struct AmpChan {
  std::uint8_t chan = 1;               // 1 or 2
  std::optional<std::uint64_t> slot;   // the schedule slot in force, 0-based
  std::optional<std::string> file;
  std::optional<std::uint8_t> volume;  // 0..100
  std::uint8_t left = 1;
  std::uint8_t right = 1;
  std::optional<bool> playing;         // known only while online
  friend bool operator==(const AmpChan&, const AmpChan&) = default;
};

struct Body {
  struct Plain {
    friend bool operator==(const Plain&, const Plain&) = default;
  };
  struct Value {
    std::optional<std::pair<std::string, std::string>> parts;  // `fmt::number_parts` of the value
    std::optional<Second> second;
    std::string key;
    std::string unit;
    std::int64_t device = 0;
    bool spark = true;  // draw the 24-hour line
    friend bool operator==(const Value&, const Value&) = default;
  };
  struct Chart {
    std::vector<Series> series;
    RangeWord range = RangeWord::H24;
    friend bool operator==(const Chart&, const Chart&) = default;
  };
  struct Camera {
    std::int64_t device = 0;
    bool live = false;
    friend bool operator==(const Camera&, const Camera&) = default;
  };
  struct Switch {
    std::int64_t device = 0;
    std::optional<bool> on;
    friend bool operator==(const Switch&, const Switch&) = default;
  };
  struct Amp {
    std::array<AmpChan, 2> chans;
    std::int64_t device = 0;
    friend bool operator==(const Amp&, const Amp&) = default;
  };
  struct Alerts {
    std::vector<AlertItem> items;
    friend bool operator==(const Alerts&, const Alerts&) = default;
  };
  struct Count {
    std::size_t running = 0;
    std::size_t lost = 0;
    friend bool operator==(const Count&, const Count&) = default;
  };

  std::variant<Plain, Value, Chart, Camera, Switch, Amp, Alerts, Count> content;
  friend bool operator==(const Body&, const Body&) = default;
};

struct CardView {
  std::string title;
  std::optional<Graded> sub;
  Body body;
  bool alarm = false;
  CardSize size = CardSize::Small;
  CardState state = CardState::Ready;
  friend bool operator==(const CardView&, const CardView&) = default;
};

// What a card shows now: its device (the first id) or devices from the
// store, a sub-line with its severity, and whether it is in alarm. A card
// whose device left the store reads "Thiết bị không còn"; one of a kind this
// program does not know, "Thẻ cần bản app mới hơn". A non-blank caption
// replaces the title of every card but a title card.
CardView card_view(const Card& card, const Page& page, const store::Store& store, double now);

// The point a value or chart card shows for `metric`: the kind's "humidity"
// for hum, else "temperature", when that is a number that cannot be
// written; else the main point. None for a kind without a main point.
const halmo_proto::kind::PointDef* point_for(halmo_proto::kind::Kind kind, MetricWord metric);
// A value card's sub-line: the device's other number values, then its age
// when older than 300 s (or "Chưa có dữ liệu"), joined by " · ".
std::optional<std::string> value_rest(const DeviceState& device, std::span<const std::string_view> shown, double now);
// `fmt::decimal` of the number, then "%" for "%", "°" for "°C", nothing for
// no unit, else U+202F and the unit.
std::string axis_label(double number, std::string_view unit);

// ---- Charts ----

// The drawing area; the plot runs from x = left to width − right and from
// y = height − bottom (lowest value) up to y = top.
struct ChartBox {
  double width = 0;
  double height = 0;
  double left = 0;
  double right = 0;
  double top = 0;
  double bottom = 0;
};

struct ChartLines {
  std::vector<std::vector<std::string>> lines;  // per series, its polylines "x,y x,y ..."
  std::vector<std::pair<double, std::string>> marks;  // per finite threshold: y and label
  std::optional<std::pair<double, std::string>> top;
  std::optional<std::pair<double, std::string>> bottom;
  friend bool operator==(const ChartLines&, const ChartLines&) = default;
};

// A chart card's lines over the range's window ending at `now`: points
// averaged per bucket (10 min, 30 min, 3 h), a new run after a gap (30 min,
// 90 min, 9 h), runs of one point dropped. Nothing to draw gives one empty
// list per series and no labels. An unknown range is 24h.
ChartLines chart_lines(std::span<const std::vector<chart::Sample>> series, std::span<const double> thresholds,
                       std::string_view unit, double now, const Range& range, const ChartBox& box);
// The middle of each hour with samples and finite figures: (time + 1800, average).
std::vector<chart::Sample> hour_series(std::span<const halmo_proto::api::HourPoint> hours);

// One history the page fetches (hourly buckets over the range).
struct HistoryWant {
  std::int64_t device = 0;
  std::string key;
  RangeWord range = RangeWord::H24;
  friend bool operator==(const HistoryWant&, const HistoryWant&) = default;
};
// Value cards with a sparkline need 24h, chart cards their range; each
// entry once, in page order.
std::vector<HistoryWant> history_wanted(const Page& page, std::span<const DeviceState> devices);

enum class LiveMode : std::uint8_t { Still, Live, OverLimit };
// Only the first two camera cards of a page with `live` set play video.
LiveMode live_mode(const Page& page, std::size_t index);

// An alert or count card's devices: every store device for scope all; else
// the page's devices found in the store, in the page's order.
std::vector<const DeviceState*> scope_devices(const Card& card, const Page& page, const store::Store& store);

// ---- Amplifier cards ----

std::array<AmpChan, 2> amp_chans(const DeviceState& device, bool online);
// "Kênh 1".
std::string amp_chan_title(std::uint8_t chan);
// "Âm lượng 80 %" (U+202F before "%"); none when unknown.
std::optional<std::string> amp_chan_volume(const AmpChan& chan);
// "—" while offline; the day plan's line when it has one for the channel;
// else "Đang phát {file}", "Đang phát âm thử" or "Đang nghỉ". `now` counts
// in whole seconds.
std::string amp_chan_line(const AmpChan& chan, const halmo_proto::amp::AmpSched* plan, double now);
// "Kênh 1: đang phát x, loa trái bình thường, loa phải lỗi"; the channel
// alone while offline.
std::string amp_chan_spoken(const AmpChan& chan, std::string_view status);

}  // namespace halmo_client::dash
