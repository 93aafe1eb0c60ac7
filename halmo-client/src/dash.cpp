/*
 * Dashboard logic for the client: editing pages of cards under fixed limits, keeping stable
 * numbers for cards across layout changes, timing layout saves and reloads, and turning each card
 * plus device state from the store into a CardView. The editing functions change a
 * std::vector<Page> in place and report an EditError whose message() gives the text shown. Sync is
 * driven by edited, due, saved and failed for saves, and by reloading, reloaded and reload_failed
 * for reloads. The chart helpers filter, downsample and scale history samples into strings of
 * "x,y" coordinates inside a ChartBox, and the amplifier helpers describe two channels each.
 */
#include "halmo_client/dash.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "halmo_client/amp.hpp"
#include "halmo_client/ampday.hpp"
#include "halmo_client/fmt.hpp"
#include "halmo_client/view.hpp"
#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_client::dash {

namespace text = halmo_proto::text;
namespace kind = halmo_proto::kind;
using halmo_proto::Err;

// Drops NaN and infinities and keeps the order; chart_lines uses it for threshold marks.
std::vector<double> finite_values(std::span<const double> values) {
  std::vector<double> out;
  out.reserve(values.size());
  for (double v : values) {
    if (std::isfinite(v)) out.push_back(v);
  }
  return out;
}

// ---- Refusals ----

std::string_view message(EditError error) {
  // The limits in these texts are written out and do not follow kMaxPages, kMaxCards or the length
  // constants. The empty view after the switch is only reached for a value outside the enum.
  switch (error) {
    case EditError::NameEmpty: return "Nhập tên trang";
    case EditError::NameTooLong: return "Tên trang tối đa 24 ký tự";
    case EditError::TooManyPages: return "Đã đủ 12 trang, xoá bớt một trang để thêm";
    case EditError::PageFull: return "Trang đã đủ 40 thẻ";
    case EditError::PageGone: return "Trang này đã bị xoá";
    case EditError::CardGone: return "Thẻ này đã bị xoá";
    case EditError::NoDevice: return "Chọn thiết bị cho thẻ";
    case EditError::TooManyDevices: return "Chọn tối đa 2 thiết bị";
    case EditError::TextTooLong: return "Chữ trên thẻ tối đa 40 ký tự";
    case EditError::UnknownKind: return "Loại thẻ này cần bản app mới hơn";
  }
  return {};
}

namespace {

using halmo_proto::dash::DeviceBounds;
using halmo_proto::dash::device_bounds;
using halmo_proto::dash::kMaxCardTextChars;
using halmo_proto::dash::kMaxCards;
using halmo_proto::dash::kMaxPageNameChars;
using halmo_proto::dash::kMaxPages;

// The line a title card shows when its text is blank.
constexpr std::string_view kTitleDefault = "Nhóm thẻ";

// What the editor offers for a card kind; the device count is the layout
// check's own, so the editor never builds a card the server refuses.
struct Offer {
  // A false flag means apply_draft clears that card key to nullopt, whatever the draft holds.
  bool name = false;
  bool metric = false;
  bool spark = false;
  bool range = false;
  bool lines = false;
  bool live = false;
  bool confirm = false;
  bool scope = false;
  bool text = false;
  CardSize size = CardSize::Small;  // of a new card
};

// In the order of CardKindWord.
constexpr std::array<Offer, 8> kOffers{{
    // name metric spark  range  lines  live   confirm scope  text   size
    {true, true, true, false, false, false, false, false, false, CardSize::Small},      // value
    {true, true, false, true, true, false, false, false, false, CardSize::Medium},      // chart
    {true, false, false, false, false, true, false, false, false, CardSize::Medium},    // camera
    {true, false, false, false, false, false, true, false, false, CardSize::Small},     // switch
    {true, false, false, false, false, false, false, false, false, CardSize::Medium},   // amp
    {true, false, false, false, false, false, false, true, false, CardSize::Medium},    // alert
    {true, false, false, false, false, false, false, true, false, CardSize::Small},     // count
    {false, false, false, false, false, false, false, false, true, CardSize::Large},    // title
}};

// kOffers is indexed by the enum's value, so it needs one row per CardKindWord in the same order.
// A kind the client does not know, where member() is empty, gets nullptr.
const Offer* offer_of(const CardKind& kind) {
  const auto word = kind.member();
  if (!word) return nullptr;
  return &kOffers[static_cast<std::size_t>(*word)];
}

// Keeps the first occurrence of each id in order, so {3, 5, 3} becomes {3, 5}.
std::vector<std::int64_t> distinct(std::span<const std::int64_t> ids) {
  std::vector<std::int64_t> out;
  for (std::int64_t id : ids) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

// The minimum is tested first, so an empty list for a kind that needs a device reports NoDevice.
std::optional<EditError> check_count(const DeviceBounds& bounds, std::size_t n) {
  if (n < bounds.min) return EditError::NoDevice;
  if (n > bounds.max) return EditError::TooManyDevices;
  return std::nullopt;
}

// A title card's line: trimmed, at most 40 characters, a default when blank.
Edited<std::string> title_text(std::string_view raw) {
  const std::string_view t = text::trim(raw);
  if (text::char_count(t) > kMaxCardTextChars) return Err(EditError::TextTooLong);
  if (t.empty()) return std::string(kTitleDefault);
  return std::string(t);
}

// Builds the most significant digit first. The do-while makes 0 print as "0", and 71 = 1·36 + 35
// prints as "1z".
std::string base36(std::uint64_t n) {
  constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string out;
  do {
    out.insert(out.begin(), kDigits[n % 36]);
    n /= 36;
  } while (n != 0);
  return out;
}

}  // namespace

// ---- Pages ----

const Page* page(const std::vector<Page>& pages, std::string_view id) {
  // Returns the first page with the id; later pages with the same id are never found.
  for (const Page& p : pages) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

Page* page_mut(std::vector<Page>& pages, std::string_view id) {
  // The pointer refers into the vector passed in and becomes invalid after any push_back or erase
  // on it.
  return const_cast<Page*>(page(std::as_const(pages), id));
}

// Returns the wanted id only if a page with that id exists.
std::optional<std::string> resolve_page(const std::vector<Page>& pages, std::optional<std::string_view> wanted) {
  if (!wanted || !page(pages, *wanted)) return std::nullopt;
  return std::string(*wanted);
}

Edited<std::string> clean_name(std::string_view name) {
  const std::string_view t = text::trim(name);
  if (t.empty()) return Err(EditError::NameEmpty);
  if (text::char_count(t) > kMaxPageNameChars) return Err(EditError::NameTooLong);
  return std::string(t);
}

std::string new_page_id(const std::vector<Page>& pages, std::uint64_t start) {
  // At most one try per page can fail, so this ends; the count wraps like
  // any unsigned number.
  for (std::uint64_t n = start;; ++n) {
    // For example, n = 36 gives "p10". An id already in use moves on to n + 1.
    std::string id = "p" + base36(n);
    if (!page(pages, id)) return id;
  }
}

// The name is checked before the page count, so a blank name reports NameEmpty even when the list
// is full. Returns the new page's id.
Edited<std::string> add_page(std::vector<Page>& pages, std::string_view name, std::uint64_t start) {
  auto clean = clean_name(name);
  if (!clean) return Err(clean.error());
  if (pages.size() >= kMaxPages) return Err(EditError::TooManyPages);
  std::string id = new_page_id(pages, start);
  pages.push_back(Page::make(id, std::move(clean).value()));
  return id;
}

// The name is checked before the lookup, so a bad name on a deleted page reports the name error.
std::optional<EditError> rename_page(std::vector<Page>& pages, std::string_view id, std::string_view name) {
  auto clean = clean_name(name);
  if (!clean) return clean.error();
  Page* p = page_mut(pages, id);
  if (!p) return EditError::PageGone;
  p->name = std::move(clean).value();
  return std::nullopt;
}

// Returns the page to show next: the one that moved into the deleted slot, else the one before it,
// else none. Deleting c from [a, b, c] gives b.
Edited<std::optional<std::string>> delete_page(std::vector<Page>& pages, std::string_view id) {
  const auto it = std::find_if(pages.begin(), pages.end(), [&](const Page& p) { return p.id == id; });
  if (it == pages.end()) return Err(EditError::PageGone);
  const auto at = static_cast<std::size_t>(it - pages.begin());
  pages.erase(it);
  if (at < pages.size()) return std::optional<std::string>(pages[at].id);
  if (at > 0) return std::optional<std::string>(pages[at - 1].id);
  return std::optional<std::string>();
}

std::string delete_page_question(std::string_view name) {
  return "Xoá trang \"" + std::string(name) + "\"? Thẻ trên trang sẽ mất, thiết bị không bị ảnh hưởng.";
}

// Cards of kinds the client does not know are skipped. Ids keep the order in which they first
// appear, with repeats removed.
std::vector<std::int64_t> page_devices(const Page& page) {
  std::vector<std::int64_t> out;
  for (const Card& c : page.cards) {
    if (!c.kind.member()) continue;
    for (std::int64_t id : c.devices) {
      if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
    }
  }
  return out;
}

// ---- Cards ----

Edited<std::size_t> add_card(Page& page, const CardKind& kind, std::span<const std::int64_t> ids,
                             std::optional<CardSize> size, std::string_view text) {
  // Checks run in this order: unknown kind, full page, device count, title text. The first failure
  // is returned and the page is left unchanged.
  const Offer* offer = offer_of(kind);
  if (!offer) return Err(EditError::UnknownKind);
  if (page.cards.size() >= kMaxCards) return Err(EditError::PageFull);
  // member() is non-empty here because offer_of returned a row.
  const DeviceBounds bounds = device_bounds(*kind.member());
  // Kinds that take no devices discard any ids passed in rather than reporting them.
  std::vector<std::int64_t> devices = bounds.max > 0 ? distinct(ids) : std::vector<std::int64_t>{};
  if (auto e = check_count(bounds, devices.size())) return Err(*e);
  Card card;
  card.kind = kind;
  card.devices = std::move(devices);
  if (offer->text) {
    auto line = title_text(text);
    if (!line) return Err(line.error());
    card.text = std::move(line).value();
    // Title cards are always Large, whatever size was asked for.
    card.size = CardSize::Large;
  } else {
    card.size = size.value_or(offer->size);
  }
  page.cards.push_back(std::move(card));
  // Returns the new card's index, which is always the last one.
  return page.cards.size() - 1;
}

Edited<Card> remove_card(Page& page, std::size_t index) {
  if (index >= page.cards.size()) return Err(EditError::CardGone);
  // The card is moved out before erasing so it can be handed back.
  Card card = std::move(page.cards[index]);
  page.cards.erase(page.cards.begin() + static_cast<std::ptrdiff_t>(index));
  return card;
}

// to is a position in the resulting list, so moving 0 to 2 in [A, B, C] gives [B, C, A].
// Out-of-range or equal indexes leave the page unchanged and return false.
bool move_card(Page& page, std::size_t from, std::size_t to) {
  const std::size_t n = page.cards.size();
  if (from >= n || to >= n || from == to) return false;
  Card card = std::move(page.cards[from]);
  page.cards.erase(page.cards.begin() + static_cast<std::ptrdiff_t>(from));
  page.cards.insert(page.cards.begin() + static_cast<std::ptrdiff_t>(to), std::move(card));
  return true;
}

// Positions are shown counting from one.
std::string moved_text(std::size_t index, std::size_t count) {
  return "Thẻ đã chuyển tới vị trí " + std::to_string(index + 1) + " trên " + std::to_string(count);
}

// Steps Small → Medium → Large → Small. Title cards are set back to Large instead.
Edited<CardSize> cycle_size(Page& page, std::size_t index) {
  if (index >= page.cards.size()) return Err(EditError::CardGone);
  Card& c = page.cards[index];
  if (c.kind == CardKindWord::Title) {
    c.size = CardSize::Large;
  } else {
    switch (c.size) {
      case CardSize::Small: c.size = CardSize::Medium; break;
      case CardSize::Medium: c.size = CardSize::Large; break;
      case CardSize::Large: c.size = CardSize::Small; break;
    }
  }
  return c.size;
}

// Medium takes two columns unless fewer than two exist. Large takes the whole row, and at least
// one column even when columns is 0.
std::uint32_t span(CardSize size, std::uint32_t columns) {
  switch (size) {
    case CardSize::Small: return 1;
    case CardSize::Medium: return columns < 2 ? 1 : 2;
    case CardSize::Large: return std::max<std::uint32_t>(columns, 1);
  }
  return 1;
}

// Tells whether the same card, compared by value, is still at that index of that page.
bool card_still(const std::vector<Page>& pages, std::string_view page_id, std::size_t index, const Card& card) {
  const Page* p = page(pages, page_id);
  return p && index < p->cards.size() && p->cards[index] == card;
}

// Asks only when switching off and only when confirm is explicitly true.
std::optional<std::string> confirm_question(const Card& card, std::string_view device_name, bool turning_on) {
  if (turning_on || card.confirm != true) return std::nullopt;
  return "Tắt " + std::string(device_name) + "?";
}

// ---- Card editor ----

ScopeWord scope_of(const Card& card) {
  if (card.scope) {
    if (auto w = card.scope->member()) return *w;
  }
  return ScopeWord::Page;
}

// A missing or unknown range falls back to H24.
RangeWord range_of(const Card& card) {
  if (card.range) {
    if (auto w = card.range->member()) return *w;
  }
  return RangeWord::H24;
}

// Both is read as Temp on chart cards, since a chart plots one metric.
MetricWord metric_of(const Card& card) {
  const auto w = card.metric ? card.metric->member() : std::nullopt;
  if (!w) return MetricWord::Temp;
  if (*w == MetricWord::Both && card.kind == CardKindWord::Chart) return MetricWord::Temp;
  return *w;
}

std::string_view metric_label(const Metric& metric) {
  if (metric == MetricWord::Hum) return "Độ ẩm";
  if (metric == MetricWord::Both) return "Cả hai";
  return "Nhiệt độ";
}

std::string_view range_label(const Range& range) {
  if (range == RangeWord::H6) return "6 giờ";
  if (range == RangeWord::D7) return "7 ngày";
  return "24 giờ";
}

std::string_view scope_label(const Scope& scope) {
  return scope == ScopeWord::All ? "Mọi thiết bị" : "Thiết bị trên trang";
}

// Missing flags take the same defaults the card views use: spark on, and lines, live and confirm
// off.
CardDraft CardDraft::of(const Card& card) {
  CardDraft d;
  d.name = card.name.value_or("");
  d.text = card.text.value_or("");
  d.devices = card.devices;
  d.scope = scope_of(card);
  d.metric = metric_of(card);
  d.range = range_of(card);
  d.spark = card.spark.value_or(true);
  d.lines = card.lines.value_or(false);
  d.live = card.live.value_or(false);
  d.confirm = card.confirm.value_or(false);
  return d;
}

// Works on a copy and replaces the card only at the end, so any refusal leaves the card unchanged.
// Keys are stored only when they differ from their default: spark only as false, flags only as
// true, range only when not H24, scope only as All. A range or scope word this client does not
// know is kept while the draft still shows the default it falls back to.
std::optional<EditError> apply_draft(Page& page, std::size_t index, const CardDraft& draft) {
  if (index >= page.cards.size()) return EditError::CardGone;
  const Card& old = page.cards[index];
  const Offer* offer = offer_of(old.kind);
  if (!offer) return EditError::UnknownKind;

  Card card = old;  // kind, size, size number and kept keys stay
  const std::string_view name = text::trim(draft.name);
  // The name's length is checked even for kinds that then drop the name.
  if (text::char_count(name) > kMaxCardTextChars) return EditError::TextTooLong;
  card.name = offer->name && !name.empty() ? std::optional<std::string>(name) : std::nullopt;

  if (offer->text) {
    auto line = title_text(draft.text);
    if (!line) return line.error();
    card.text = std::move(line).value();
  }
  // Kinds that take no devices keep their old device list untouched.
  if (const DeviceBounds bounds = device_bounds(*old.kind.member()); bounds.max > 0) {
    card.devices = distinct(draft.devices);
    if (auto e = check_count(bounds, card.devices.size())) return e;
  }

  // Temp is never stored, since a missing metric already means Temp. Both is kept only on value
  // cards.
  const bool metric_allowed = draft.metric == MetricWord::Hum ||
                              (draft.metric == MetricWord::Both && old.kind == CardKindWord::Value);
  card.metric = offer->metric && metric_allowed ? std::optional<Metric>(draft.metric) : std::nullopt;
  card.spark = offer->spark && !draft.spark ? std::optional<bool>(false) : std::nullopt;

  const bool unknown_range = old.range && !old.range->member();
  // For example, an unknown old range reads as H24: leaving H24 in the draft keeps the old word,
  // while choosing D7 replaces it.
  if (unknown_range && draft.range == range_of(old)) {
    card.range = old.range;
  } else {
    card.range = offer->range && draft.range != RangeWord::H24 ? std::optional<Range>(draft.range) : std::nullopt;
  }

  card.lines = offer->lines && draft.lines ? std::optional<bool>(true) : std::nullopt;
  card.live = offer->live && draft.live ? std::optional<bool>(true) : std::nullopt;
  card.confirm = offer->confirm && draft.confirm ? std::optional<bool>(true) : std::nullopt;

  const bool unknown_scope = old.scope && !old.scope->member();
  if (unknown_scope && draft.scope == scope_of(old)) {
    card.scope = old.scope;
  } else {
    card.scope = offer->scope && draft.scope == ScopeWord::All ? std::optional<Scope>(ScopeWord::All) : std::nullopt;
  }

  page.cards[index] = std::move(card);
  return std::nullopt;
}

// Only these three device kinds have a main point: the first read-only number among the kind's
// fixed points.
const kind::PointDef* main_point(kind::Kind k) {
  if (k != kind::Kind::ThSensor && k != kind::Kind::Switch && k != kind::Kind::Relay4) return nullptr;
  for (const kind::PointDef& p : kind::fixed_points(k)) {
    if (p.value_type == kind::PointType::Number && !p.writable) return &p;
  }
  return nullptr;
}

// Alert, count and title cards take no chosen devices, so no device fits them.
bool device_fits(const CardKind& card_kind, kind::Kind device_kind) {
  const auto w = card_kind.member();
  if (!w) return false;
  switch (*w) {
    case CardKindWord::Value:
    case CardKindWord::Chart: return main_point(device_kind) != nullptr;
    case CardKindWord::Camera: return device_kind == kind::Kind::Camera;
    case CardKindWord::Switch: return device_kind == kind::Kind::Switch;
    case CardKindWord::Amp: return device_kind == kind::Kind::Amp;
    case CardKindWord::Alert:
    case CardKindWord::Count:
    case CardKindWord::Title: return false;
  }
  return false;
}

// Keeps the store's order of devices.
std::vector<std::int64_t> device_choices(std::span<const DeviceState> devices, const CardKind& kind) {
  std::vector<std::int64_t> out;
  for (const DeviceState& d : devices) {
    if (device_fits(kind, d.device.kind)) out.push_back(d.device.id);
  }
  return out;
}

// Single-device kinds replace the selection. Otherwise the id toggles, and adding past the maximum
// drops the oldest: with a maximum of 2, {1, 2} plus 3 gives {2, 3}, and {1, 2} plus 1 gives {2}.
std::vector<std::int64_t> pick_device(const CardKind& kind, std::span<const std::int64_t> selected, std::int64_t id) {
  const auto word = kind.member();
  if (!word) return {};
  const std::size_t max = device_bounds(*word).max;
  if (max == 0) return {};
  if (max == 1) return {id};
  std::vector<std::int64_t> out;
  const bool had = std::find(selected.begin(), selected.end(), id) != selected.end();
  for (std::int64_t s : selected) {
    if (s != id) out.push_back(s);
  }
  if (had) return out;
  out.push_back(id);
  if (out.size() > max) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(max));
  return out;
}

// ---- Identities ----

std::span<const std::uint64_t> CardIds::of(std::string_view page_id) const {
  const auto it = by_page.find(page_id);
  if (it == by_page.end()) return {};
  return it->second;
}

// Gives every card of new_pages a number. Each card reuses the number of an equal, not yet matched
// card on the old page with the same id, matching front to back, or else takes a fresh one. Old
// [A#1, B#2] and new [B, A, C] gives [2, 1, fresh].
void CardIds::follow(const std::vector<Page>& old_pages, const std::vector<Page>& new_pages) {
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> next;
  for (const Page& p : new_pages) {
    // A repeated page id has one entry: the first page's, as `page` finds it.
    if (next.count(p.id) != 0) continue;
    const Page* old = page(old_pages, p.id);
    const std::span<const std::uint64_t> old_ids = of(p.id);
    const bool matchable = old && old_ids.size() == old->cards.size();
    // Old numbers are trusted only when they are as many as the old page's cards; otherwise the
    // vector is empty and every card gets a fresh number.
    std::vector<bool> used(matchable ? old->cards.size() : 0, false);
    std::vector<std::uint64_t> ids;
    ids.reserve(p.cards.size());
    for (const Card& c : p.cards) {
      std::optional<std::uint64_t> kept;
      for (std::size_t i = 0; i < used.size(); ++i) {
        if (!used[i] && old->cards[i] == c) {
          used[i] = true;
          kept = old_ids[i];
          break;
        }
      }
      // The pre-increment means fresh numbers start at next_id + 1 and are never reused.
      ids.push_back(kept ? *kept : ++next_id);
    }
    next.emplace(p.id, std::move(ids));
  }
  by_page = std::move(next);
}

// ---- Saving and reloading ----

namespace {

constexpr std::string_view kSaveFailed = "Chưa lưu được bố cục. App sẽ thử lại.";
constexpr std::string_view kReloadFailed = "Chưa tải được bố cục mới";
// A save waits this long after the last edit, so a burst of edits is one save.
constexpr double kSettleSecs = 1;

// Converts the backoff's next delay from milliseconds to seconds after now.
double retry_at(double now, backoff::Backoff& b) { return now + static_cast<double>(b.next_delay_ms()) / 1000.0; }

}  // namespace

// During a save or a reload only the edit time is noted, and it becomes Dirty when that finishes.
// Otherwise each edit restarts the settle timer.
void Sync::edited(double now) {
  if (std::holds_alternative<Saving>(state_)) {
    edit_during_save_ = now;
  } else if (std::holds_alternative<Reloading>(state_)) {
    edit_during_reload_ = now;
  } else {
    state_ = Dirty{now};
  }
}

// The negated comparisons mean NaN times never start a save. After an edit at 10.0, due(10.5)
// returns nothing and due(11.0) moves to Saving with the current version.
std::optional<SaveRequest> Sync::due(double now) {
  const Dirty* dirty = std::get_if<Dirty>(&state_);
  if (!dirty || !(now - dirty->since >= kSettleSecs)) return std::nullopt;
  if (save_retry_at_ && !(now >= *save_retry_at_)) return std::nullopt;
  save_retry_at_.reset();
  state_ = Saving{ver_};
  return SaveRequest{ver_};
}

// A reply when not Saving is ignored, for example after a reload has taken over.
void Sync::saved(std::uint64_t ver) {
  if (!std::holds_alternative<Saving>(state_)) return;
  ver_ = ver;
  save_backoff_ = {};
  if (edit_during_save_) {
    state_ = Dirty{*edit_during_save_};
  } else {
    state_ = Idle{};
  }
  edit_during_save_.reset();
}

std::string_view Sync::failed(double now) {
  if (std::holds_alternative<Saving>(state_)) {
    // Without a newer edit, the time is backdated by the settle interval, so the save is due as
    // soon as the retry time passes.
    state_ = Dirty{edit_during_save_.value_or(now - kSettleSecs)};
    edit_during_save_.reset();
    save_retry_at_ = retry_at(now, save_backoff_);
  }
  // The message is returned even when no save was running.
  return kSaveFailed;
}

void Sync::reloading() {
  // The reload replaces the page's layout, but the user did edit it: the
  // edit's time goes through the reload so the result is saved afterwards.
  if (const Dirty* dirty = std::get_if<Dirty>(&state_)) {
    edit_during_reload_ = dirty->since;
  } else if (std::holds_alternative<Saving>(state_) && edit_during_save_) {
    edit_during_reload_ = edit_during_save_;
  }
  // Any save in flight is abandoned: its saved or failed reply is ignored while Reloading.
  edit_during_save_.reset();
  reload_retry_at_.reset();
  state_ = Reloading{};
}

// A reply when not Reloading is ignored. A success resets the backoff and the warning, so the next
// failure warns again.
void Sync::reloaded(std::uint64_t ver) {
  if (!std::holds_alternative<Reloading>(state_)) return;
  ver_ = ver;
  reload_backoff_ = {};
  reload_warned_ = false;
  reload_retry_at_.reset();
  if (edit_during_reload_) {
    state_ = Dirty{*edit_during_reload_};
  } else {
    state_ = Idle{};
  }
  edit_during_reload_.reset();
}

// Only the first failure since the last successful reload returns a message; each failure still
// sets a new retry time.
std::optional<std::string_view> Sync::reload_failed(double now) {
  if (!std::holds_alternative<Reloading>(state_)) return std::nullopt;
  reload_retry_at_ = retry_at(now, reload_backoff_);
  if (reload_warned_) return std::nullopt;
  reload_warned_ = true;
  return kReloadFailed;
}

// ---- Card views ----

namespace {

namespace number = halmo_proto::number;
namespace api = halmo_proto::api;

constexpr std::string_view kGone = "Thiết bị không còn";
constexpr std::string_view kTooNew = "Thẻ cần bản app mới hơn";
constexpr std::string_view kNothingToDo = "Không có việc cần xử lý";
// Data older than this shows its age.
constexpr double kStaleSecs = 300;

// Returns the name of the first place whose id matches the device's place.
std::optional<std::string> place_name(const store::Store& store, const DeviceState& d) {
  for (const api::Place& p : store.places()) {
    if (p.id == d.device.place_id) return p.name;
  }
  return std::nullopt;
}

// The offline line of a device tile, as a fault.
Graded offline_sub(const DeviceState& d, double now) {
  return Graded{fmt::tile_status(false, d.live.last_seen, now).value_or(std::string(fmt::kOffline)), Level::Fault};
}

// Waiting before the first data; offline: its line, as a fault. True while
// the device is live.
bool live(CardView& v, const DeviceState& d, double now) {
  if (!d.live.seen) {
    v.state = CardState::Waiting;
    return false;
  }
  if (!d.live.online) {
    v.sub = offline_sub(d, now);
    v.state = CardState::Offline;
    return false;
  }
  return true;
}

CardView gone_view() {
  CardView v;
  v.title = std::string(kGone);
  v.state = CardState::Gone;
  return v;
}

// A device with no value for the key gives nullopt, not empty parts.
std::optional<std::pair<std::string, std::string>> parts_of(const DeviceState& d, std::string_view key) {
  const auto* value = d.metric(key);
  if (!value) return std::nullopt;
  return fmt::number_parts(*value);
}

// A threshold in thousandths, halves away from zero, saturating.
std::int64_t milli(double x) { return number::saturate_i64(number::round_half_away(x * 1000)); }

// The body is filled before the liveness check, so waiting and offline cards still carry the
// stored values. The sub-line gives the first out-of-bounds reason as a warning, else the device's
// other readings and age.
void value_card(CardView& v, const Card& card, const DeviceState& d, double now) {
  v.title = d.device.name;
  const kind::Kind k = d.device.kind;
  const MetricWord metric = metric_of(card);
  const kind::PointDef* p = point_for(k, metric);
  if (!p) return;
  Body::Value body;
  body.parts = parts_of(d, p->key);
  body.key = std::string(p->key);
  body.unit = std::string(p->unit);
  body.device = d.device.id;
  body.spark = card.spark != false;
  std::vector<std::string_view> shown = {p->key};
  if (metric == MetricWord::Both) {
    const kind::PointDef* q = point_for(k, MetricWord::Hum);
    // The second value appears only when the humidity point differs from the main one, so a kind
    // without humidity shows one value.
    if (q && q->key != p->key) {
      body.second = Second{parts_of(d, q->key), std::string(q->key), std::string(q->unit)};
      shown.push_back(q->key);
    }
  }
  v.body.content = std::move(body);
  if (!live(v, d, now)) return;
  if (view::device_beyond(d)) {
    v.alarm = true;
    if (auto reason = overview::first_beyond(d)) v.sub = Graded{std::move(*reason), Level::Warning};
  } else if (auto rest = value_rest(d, shown, now)) {
    v.sub = Graded{std::move(*rest), Level::Normal};
  }
}

// Devices missing from the store are counted, and the card shows as gone only when all are
// missing. Devices with no chartable point are skipped. Threshold lines in thousandths are added
// only when lines is true.
void chart_card(CardView& v, const Card& card, const store::Store& store) {
  std::vector<const DeviceState*> found;
  std::size_t missing = 0;
  for (std::int64_t id : card.devices) {
    if (const DeviceState* d = store.device(id)) {
      found.push_back(d);
    } else {
      ++missing;
    }
  }
  if (found.empty()) {
    v = gone_view();
    return;
  }
  const MetricWord metric = metric_of(card);
  Body::Chart body;
  body.range = range_of(card);
  for (const DeviceState* d : found) {
    const kind::PointDef* p = point_for(d->device.kind, metric);
    if (!p) continue;
    Series s;
    s.name = d->device.name;
    s.key = std::string(p->key);
    s.unit = std::string(p->unit);
    s.device = d->device.id;
    const auto t = d->device.thresholds.find(p->key);
    if (card.lines == true && t != d->device.thresholds.end()) {
      if (t->second.min && std::isfinite(*t->second.min)) s.limits.push_back(milli(*t->second.min));
      if (t->second.max && std::isfinite(*t->second.max)) s.limits.push_back(milli(*t->second.max));
    }
    body.series.push_back(std::move(s));
  }
  // The title reads "<label of the first device's point> <range> qua", or just "<range> qua" when
  // that device has no point.
  v.title = std::string(range_label(body.range)) + " qua";
  if (const kind::PointDef* first = point_for(found.front()->device.kind, metric)) {
    v.title = std::string(first->label) + " " + v.title;
  }
  if (missing > 0) v.sub = Graded{std::to_string(missing) + " thiết bị không còn", Level::Normal};
  const bool any_seen = std::any_of(found.begin(), found.end(), [](const DeviceState* d) { return d->live.seen; });
  v.state = any_seen ? CardState::Ready : CardState::Waiting;
  v.alarm = std::any_of(found.begin(), found.end(), [](const DeviceState* d) { return view::device_beyond(*d); });
  v.body.content = std::move(body);
}

// Camera and switch cards share their sub-line and state.
void device_line(CardView& v, const store::Store& store, const DeviceState& d, double now) {
  if (live(v, d, now)) {
    if (auto place = place_name(store, d)) v.sub = Graded{std::move(*place), Level::Normal};
  }
}

// A device that is not an amplifier keeps only its title. Channel play state and line dots are
// read only while it is seen and online.
void amp_card(CardView& v, const store::Store& store, const DeviceState& d, double now) {
  v.title = d.device.name;
  if (d.device.kind != kind::Kind::Amp) return;
  v.body.content = Body::Amp{amp_chans(d, d.live.seen && d.live.online), d.device.id};
  if (!live(v, d, now)) return;
  if (auto fault = amp::fault_reason(d, now)) {
    v.sub = std::move(*fault);
    v.alarm = true;
  } else if (!d.live.last_seen) {
    v.sub = Graded{std::string(fmt::kNoData), Level::Normal};
  } else if (now - *d.live.last_seen > kStaleSecs) {
    v.sub = Graded{fmt::age(d.live.last_seen, now), Level::Normal};
  } else if (auto place = place_name(store, d)) {
    v.sub = Graded{std::move(*place), Level::Normal};
  }
}

// An empty list gives false, so a scope with no devices is not shown as waiting.
bool none_seen(const std::vector<const DeviceState*>& devices) {
  return !devices.empty() &&
         std::none_of(devices.begin(), devices.end(), [](const DeviceState* d) { return d->live.seen; });
}

// Offline devices are listed first with their offline line, then each online device's first
// problem. The alarm is raised only when some item is a warning.
void alert_card(CardView& v, const Card& card, const Page& page, const store::Store& store, double now) {
  const auto devices = scope_devices(card, page, store);
  v.title = scope_of(card) == ScopeWord::All ? "Cảnh báo mọi thiết bị" : "Cảnh báo trên trang này";
  Body::Alerts body;
  if (none_seen(devices)) {
    v.state = CardState::Waiting;
    v.body.content = std::move(body);
    return;
  }
  // Offline devices first, then the problems of the others.
  for (const DeviceState* d : devices) {
    if (!d->offline()) continue;
    Graded line = offline_sub(*d, now);
    body.items.push_back(AlertItem{d->device.name, std::move(line.text), d->device.id, line.level});
  }
  for (const DeviceState* d : devices) {
    if (d->offline()) continue;
    if (auto problem = overview::first_problem(*d, now)) {
      body.items.push_back(AlertItem{d->device.name, std::move(problem->text), d->device.id, problem->level});
    }
  }
  if (body.items.empty()) v.sub = Graded{std::string(kNothingToDo), Level::Normal};
  v.alarm = std::any_of(body.items.begin(), body.items.end(),
                        [](const AlertItem& item) { return item.level == Level::Warning; });
  v.body.content = std::move(body);
}

// Every device in scope is counted once, as lost when offline and running otherwise.
void count_card(CardView& v, const Card& card, const Page& page, const store::Store& store) {
  const auto devices = scope_devices(card, page, store);
  v.title = std::string(scope_label(scope_of(card)));
  Body::Count body;
  for (const DeviceState* d : devices) {
    if (d->offline()) {
      ++body.lost;
    } else {
      ++body.running;
    }
  }
  if (none_seen(devices)) v.state = CardState::Waiting;
  v.body.content = body;
}

}  // namespace

// Unknown kinds show as needing a newer app. Other kinds draw from the first listed device, except
// chart, alert, count and title cards. A non-blank card name then replaces the title, except on
// title cards and gone cards.
CardView card_view(const Card& card, const Page& page, const store::Store& store, double now) {
  CardView v;
  const auto word = card.kind.member();
  if (!word) {
    v.title = std::string(kTooNew);
    v.state = CardState::TooNew;
    v.size = card.size;
    return v;
  }
  const DeviceState* first = card.devices.empty() ? nullptr : store.device(card.devices.front());
  switch (*word) {
    case CardKindWord::Value:
      if (!first) {
        v = gone_view();
      } else {
        value_card(v, card, *first, now);
      }
      break;
    case CardKindWord::Chart: chart_card(v, card, store); break;
    case CardKindWord::Camera:
    case CardKindWord::Switch:
      if (!first) {
        v = gone_view();
        break;
      }
      v.title = first->device.name;
      if (*word == CardKindWord::Camera) {
        v.body.content = Body::Camera{first->device.id, card.live == true};
      } else {
        // The switch state is known only when the "relay" value is a boolean; otherwise it stays
        // empty.
        const auto* relay = first->metric("relay");
        const bool* on = relay ? relay->as_bool() : nullptr;
        v.body.content = Body::Switch{first->device.id, on ? std::optional<bool>(*on) : std::nullopt};
      }
      device_line(v, store, *first, now);
      break;
    case CardKindWord::Amp:
      if (!first) {
        v = gone_view();
      } else {
        amp_card(v, store, *first, now);
      }
      break;
    case CardKindWord::Alert: alert_card(v, card, page, store, now); break;
    case CardKindWord::Count: count_card(v, card, page, store); break;
    case CardKindWord::Title: v.title = card.text.value_or(""); break;
  }
  if (card.name && *word != CardKindWord::Title && v.state != CardState::Gone) {
    const std::string_view caption = text::trim(*card.name);
    if (!caption.empty()) v.title = std::string(caption);
  }
  v.size = card.size;
  return v;
}

// Humidity maps to the "humidity" point and every other metric, Both included, to "temperature".
// The kind's main point is used when that point is missing or is not a read-only number.
const kind::PointDef* point_for(kind::Kind k, MetricWord metric) {
  const kind::PointDef* main = main_point(k);
  if (!main) return nullptr;
  const kind::PointDef* p = kind::point(k, metric == MetricWord::Hum ? "humidity" : "temperature");
  if (p && p->value_type == kind::PointType::Number && !p->writable) return p;
  return main;
}

// Joins the numeric readings not already shown, then the age line, with " · "; nothing to show
// gives nullopt. Boolean values are skipped.
std::optional<std::string> value_rest(const DeviceState& device, std::span<const std::string_view> shown, double now) {
  std::string out;
  const auto add = [&out](std::string_view part) {
    if (!out.empty()) out += " · ";
    out += part;
  };
  for (const kind::PointDef& p : kind::fixed_points(device.device.kind)) {
    if (p.value_type != kind::PointType::Number) continue;
    if (std::find(shown.begin(), shown.end(), p.key) != shown.end()) continue;
    const auto* value = device.metric(p.key);
    if (value && !value->is_bool()) add(fmt::value_text(*value, p.unit));
  }
  if (auto age = fmt::tile_status(true, device.live.last_seen, now)) add(*age);
  if (out.empty()) return std::nullopt;
  return out;
}

// "%" attaches directly, "°C" attaches as a bare "°", and any other unit follows fmt::kUnitSpace.
std::string axis_label(double x, std::string_view unit) {
  std::string out = fmt::decimal(x);
  if (unit == "%") {
    out += "%";
  } else if (unit == "°C") {
    out += "°";
  } else if (!unit.empty()) {
    out += fmt::kUnitSpace;
    out += unit;
  }
  return out;
}

// ---- Charts ----

namespace {

// Window is the seconds shown, bucket the downsampling step, and gap the largest jump between
// neighbouring samples that still joins them with a line.
struct RangeStep {
  double window;
  double bucket;
  double gap;
};

// Six hours in 10-minute buckets, breaking at gaps over 30 minutes; seven days in 3-hour buckets,
// breaking at 9 hours; otherwise 24 hours in 30-minute buckets, breaking at 90 minutes.
RangeStep step_of(const Range& range) {
  if (range == RangeWord::H6) return {21600, 600, 1800};
  if (range == RangeWord::D7) return {604800, 10800, 32400};
  return {86400, 1800, 5400};
}

// A polyline coordinate: one decimal, a bare ".0" dropped, a point.
std::string coord(double x) {
  std::string s = number::fixed(x, 1);
  if (s.size() >= 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

}  // namespace

// Keeps finite samples inside [now − window, now] and downsamples each series. It scales values
// and thresholds together between the floored lowest and ceiled highest, widened by chart::widen.
// x runs from left to width − right over the window, and y runs from base up to top as values
// rise.
ChartLines chart_lines(std::span<const std::vector<chart::Sample>> series, std::span<const double> thresholds,
                       std::string_view unit, double now, const Range& range, const ChartBox& box) {
  const RangeStep step = step_of(range);
  const double start = now - step.window;
  std::vector<std::vector<chart::Sample>> kept;
  kept.reserve(series.size());
  bool any = false;
  for (const auto& points : series) {
    std::vector<chart::Sample> in;
    for (const chart::Sample& p : points) {
      if (std::isfinite(p.t) && std::isfinite(p.v) && p.t >= start && p.t <= now) in.push_back(p);
    }
    kept.push_back(chart::downsample(in, step.bucket));
    any = any || !kept.back().empty();
  }
  const std::vector<double> limits = finite_values(thresholds);

  ChartLines out;
  out.lines.resize(series.size());
  // out.lines already has one entry per series, so callers can index it even when nothing is
  // drawn.
  if (!any || !std::isfinite(now)) return out;

  double lo_v = std::numeric_limits<double>::infinity();
  double hi_v = -lo_v;
  for (const auto& points : kept) {
    for (const chart::Sample& p : points) {
      lo_v = std::min(lo_v, p.v);
      hi_v = std::max(hi_v, p.v);
    }
  }
  for (double l : limits) {
    lo_v = std::min(lo_v, l);
    hi_v = std::max(hi_v, l);
  }
  // At least a unit above the lowest value, or a unit of its last place
  // where the magnitude swallows a whole one.
  const std::pair<double, double> axis = chart::widen(std::floor(lo_v), std::ceil(hi_v), 1);
  const double lo = axis.first;
  const double hi = axis.second;
  const double base = box.height - box.bottom;
  const auto x_of = [&](double t) {
    return box.left + number::mul_div(box.width - box.right - box.left, t - start, step.window);
  };
  const auto y_of = [&](double v) { return base - (base - box.top) * chart::share(v, lo, hi); };

  for (std::size_t i = 0; i < kept.size(); ++i) {
    const auto& points = kept[i];
    std::size_t run_start = 0;
    // j reaching the end closes the last run. A run of one point draws nothing: samples at t,
    // t+600 and t+4000 in the six-hour view give one two-point line, since 3400 > 1800.
    for (std::size_t j = 1; j <= points.size(); ++j) {
      if (j < points.size() && !(points[j].t - points[j - 1].t > step.gap)) continue;
      if (j - run_start >= 2) {
        std::string line;
        for (std::size_t k = run_start; k < j; ++k) {
          if (k > run_start) line += ' ';
          line += coord(x_of(points[k].t));
          line += ',';
          line += coord(y_of(points[k].v));
        }
        out.lines[i].push_back(std::move(line));
      }
      run_start = j;
    }
  }
  // Threshold marks and the top and bottom labels use the same scale as the lines.
  for (double l : limits) out.marks.emplace_back(y_of(l), axis_label(l, unit));
  out.top = std::make_pair(box.top, axis_label(hi, unit));
  out.bottom = std::make_pair(base, axis_label(lo, unit));
  return out;
}

// Hours with no samples or non-finite numbers are dropped, and each average is placed 1800 seconds
// after its hour's time.
std::vector<chart::Sample> hour_series(std::span<const api::HourPoint> hours) {
  std::vector<chart::Sample> out;
  for (const api::HourPoint& h : hours) {
    if (h.count != 0 && std::isfinite(h.time) && std::isfinite(h.avg)) out.push_back({h.time + 1800, h.avg});
  }
  return out;
}

// Value cards with the sparkline on want 24 hours and chart cards want their own range. Each
// (device, key, range) appears once, and devices absent from the list are skipped.
std::vector<HistoryWant> history_wanted(const Page& page, std::span<const DeviceState> devices) {
  std::vector<HistoryWant> out;
  for (const Card& c : page.cards) {
    std::optional<RangeWord> range;
    if (c.kind == CardKindWord::Value && c.spark != false) range = RangeWord::H24;
    if (c.kind == CardKindWord::Chart) range = range_of(c);
    if (!range) continue;
    for (std::int64_t id : c.devices) {
      const auto d = std::find_if(devices.begin(), devices.end(), [id](const DeviceState& s) { return s.device.id == id; });
      if (d == devices.end()) continue;
      const kind::PointDef* p = point_for(d->device.kind, metric_of(c));
      if (!p) continue;
      HistoryWant want{id, std::string(p->key), *range};
      if (std::find(out.begin(), out.end(), want) == out.end()) out.push_back(std::move(want));
    }
  }
  return out;
}

// Only the first two playing camera cards on a page go live. With playing cameras at 0, 3 and 5,
// index 5 has two before it and is over the limit.
LiveMode live_mode(const Page& page, std::size_t index) {
  const auto plays = [](const Card& c) { return c.kind == CardKindWord::Camera && c.live == true; };
  if (index >= page.cards.size() || !plays(page.cards[index])) return LiveMode::Still;
  const auto before = std::count_if(page.cards.begin(), page.cards.begin() + static_cast<std::ptrdiff_t>(index), plays);
  return before <= 1 ? LiveMode::Live : LiveMode::OverLimit;
}

// All scope takes every device in the store. Page scope takes the page's devices that the store
// still has.
std::vector<const DeviceState*> scope_devices(const Card& card, const Page& page, const store::Store& store) {
  std::vector<const DeviceState*> out;
  if (scope_of(card) == ScopeWord::All) {
    for (const DeviceState& d : store.devices()) out.push_back(&d);
    return out;
  }
  for (std::int64_t id : page_devices(page)) {
    if (const DeviceState* d = store.device(id)) out.push_back(d);
  }
  return out;
}

// ---- Amplifier cards ----

namespace {

// The card's line states are the dot colours in order.
std::uint8_t line_state(const amp::LineView& view) { return static_cast<std::uint8_t>(amp::dot(view)); }

// 0 and 1 have their own words and every other state reads as a fault.
std::string_view line_word(std::uint8_t state) {
  switch (state) {
    case 0: return "bình thường";
    case 1: return "không phát";
    default: return "lỗi";
  }
}

}  // namespace

// Channel c uses line views 2c − 2 and 2c − 1, so channel 1 reads 0 and 1 and channel 2 reads 2
// and 3. Play state and line states stay unset while offline.
std::array<AmpChan, 2> amp_chans(const DeviceState& device, bool online) {
  const std::array<amp::LineView, 4> views = amp::lines(device);
  std::array<AmpChan, 2> out;
  for (std::uint8_t c = 1; c <= 2; ++c) {
    AmpChan& ch = out[c - 1];
    ch.chan = c;
    if (online) ch.playing = amp::playing(device, c);
    ch.file = amp::file(device, c);
    ch.slot = amp::sched_slot(device, c);
    if (auto vol = amp::volume(device, c)) ch.volume = amp::volume_to_send(*vol);
    if (online) {
      ch.left = line_state(views[2u * c - 2u]);
      ch.right = line_state(views[2u * c - 1u]);
    }
  }
  return out;
}

std::string amp_chan_title(std::uint8_t chan) { return "Kênh " + std::to_string(chan); }

std::optional<std::string> amp_chan_volume(const AmpChan& chan) {
  if (!chan.volume) return std::nullopt;
  return "Âm lượng " + amp::pct_text(*chan.volume);
}

// An unknown play state shows a dash. The plan's line is tried first, and a slot too large to
// index passes no slot. Otherwise the line says resting, playing the file, or playing the test
// sound when no file name is set.
std::string amp_chan_line(const AmpChan& chan, const halmo_proto::amp::AmpSched* plan, double now) {
  if (!chan.playing) return std::string(fmt::kDash);
  if (plan) {
    // A slot too large for an index names no slot of any plan.
    std::optional<std::size_t> slot;
    if (chan.slot && *chan.slot <= std::numeric_limits<std::size_t>::max()) slot = static_cast<std::size_t>(*chan.slot);
    if (auto line = ampday::now_line(*plan, chan.chan, *chan.playing, chan.file, slot, number::saturate_i64(now))) {
      return std::move(*line);
    }
  }
  if (!*chan.playing) return "Đang nghỉ";
  if (chan.file && !chan.file->empty()) return "Đang phát " + *chan.file;
  return "Đang phát âm thử";
}

// With the play state unknown, only the channel title is spoken. Otherwise it adds the status in
// lower case and a word for each speaker.
std::string amp_chan_spoken(const AmpChan& chan, std::string_view status) {
  std::string out = amp_chan_title(chan.chan);
  if (!chan.playing) return out;
  out += ": ";
  out += text::lower(status);
  out += ", loa trái ";
  out += line_word(chan.left);
  out += ", loa phải ";
  out += line_word(chan.right);
  return out;
}

}  // namespace halmo_client::dash
