#include "halmo_client/dash.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "halmo_proto/text.hpp"

namespace halmo_client::dash {

namespace text = halmo_proto::text;
namespace kind = halmo_proto::kind;
using halmo_proto::Err;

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

using halmo_proto::dash::kMaxCardTextChars;
using halmo_proto::dash::kMaxCards;
using halmo_proto::dash::kMaxPageNameChars;
using halmo_proto::dash::kMaxPages;

constexpr std::string_view kTitleDefault = "Nhóm thẻ";

// What the editor offers for a card kind, and how many devices it takes.
struct Offer {
  std::size_t min_devices = 0;
  std::size_t max_devices = 0;
  bool name = false;
  bool devices = false;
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
    // min max name  dev    metric spark  range  lines  live   confirm scope  text   size
    {1, 1, true, true, true, true, false, false, false, false, false, false, CardSize::Small},      // value
    {1, 2, true, true, true, false, true, true, false, false, false, false, CardSize::Medium},      // chart
    {1, 1, true, true, false, false, false, false, true, false, false, false, CardSize::Medium},    // camera
    {1, 1, true, true, false, false, false, false, false, true, false, false, CardSize::Small},     // switch
    {1, 1, true, true, false, false, false, false, false, false, false, false, CardSize::Medium},   // amp
    {0, 0, true, false, false, false, false, false, false, false, true, false, CardSize::Medium},   // alert
    {0, 0, true, false, false, false, false, false, false, false, true, false, CardSize::Small},     // count
    {0, 0, false, false, false, false, false, false, false, false, false, true, CardSize::Large},   // title
}};

const Offer* offer_of(const CardKind& kind) {
  const auto word = kind.member();
  if (!word) return nullptr;
  return &kOffers[static_cast<std::size_t>(*word)];
}

std::vector<std::int64_t> distinct(std::span<const std::int64_t> ids) {
  std::vector<std::int64_t> out;
  for (std::int64_t id : ids) {
    if (std::find(out.begin(), out.end(), id) == out.end()) out.push_back(id);
  }
  return out;
}

std::optional<EditError> check_count(const Offer& offer, std::size_t n) {
  if (n < offer.min_devices) return EditError::NoDevice;
  if (n > offer.max_devices) return EditError::TooManyDevices;
  return std::nullopt;
}

// A title card's line: trimmed, at most 40 characters, a default when blank.
Edited<std::string> title_text(std::string_view raw) {
  const std::string_view t = text::trim(raw);
  if (text::char_count(t) > kMaxCardTextChars) return Err(EditError::TextTooLong);
  if (t.empty()) return std::string(kTitleDefault);
  return std::string(t);
}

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
  for (const Page& p : pages) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

Page* page_mut(std::vector<Page>& pages, std::string_view id) {
  return const_cast<Page*>(page(std::as_const(pages), id));
}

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
    std::string id = "p" + base36(n);
    if (!page(pages, id)) return id;
  }
}

Edited<std::string> add_page(std::vector<Page>& pages, std::string_view name, std::uint64_t start) {
  auto clean = clean_name(name);
  if (!clean) return Err(clean.error());
  if (pages.size() >= kMaxPages) return Err(EditError::TooManyPages);
  std::string id = new_page_id(pages, start);
  pages.push_back(Page::make(id, std::move(clean).value()));
  return id;
}

std::optional<EditError> rename_page(std::vector<Page>& pages, std::string_view id, std::string_view name) {
  auto clean = clean_name(name);
  if (!clean) return clean.error();
  Page* p = page_mut(pages, id);
  if (!p) return EditError::PageGone;
  p->name = std::move(clean).value();
  return std::nullopt;
}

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
  const Offer* offer = offer_of(kind);
  if (!offer) return Err(EditError::UnknownKind);
  if (page.cards.size() >= kMaxCards) return Err(EditError::PageFull);
  std::vector<std::int64_t> devices = offer->devices ? distinct(ids) : std::vector<std::int64_t>{};
  if (auto e = check_count(*offer, devices.size())) return Err(*e);
  Card card;
  card.kind = kind;
  card.devices = std::move(devices);
  if (offer->text) {
    auto line = title_text(text);
    if (!line) return Err(line.error());
    card.text = std::move(line).value();
    card.size = CardSize::Large;
  } else {
    card.size = size.value_or(offer->size);
  }
  page.cards.push_back(std::move(card));
  return page.cards.size() - 1;
}

Edited<Card> remove_card(Page& page, std::size_t index) {
  if (index >= page.cards.size()) return Err(EditError::CardGone);
  Card card = std::move(page.cards[index]);
  page.cards.erase(page.cards.begin() + static_cast<std::ptrdiff_t>(index));
  return card;
}

bool move_card(Page& page, std::size_t from, std::size_t to) {
  const std::size_t n = page.cards.size();
  if (from >= n || to >= n || from == to) return false;
  Card card = std::move(page.cards[from]);
  page.cards.erase(page.cards.begin() + static_cast<std::ptrdiff_t>(from));
  page.cards.insert(page.cards.begin() + static_cast<std::ptrdiff_t>(to), std::move(card));
  return true;
}

std::string moved_text(std::size_t index, std::size_t count) {
  return "Thẻ đã chuyển tới vị trí " + std::to_string(index + 1) + " trên " + std::to_string(count);
}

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

std::uint32_t span(CardSize size, std::uint32_t columns) {
  switch (size) {
    case CardSize::Small: return 1;
    case CardSize::Medium: return columns < 2 ? 1 : 2;
    case CardSize::Large: return std::max<std::uint32_t>(columns, 1);
  }
  return 1;
}

bool card_still(const std::vector<Page>& pages, std::string_view page_id, std::size_t index, const Card& card) {
  const Page* p = page(pages, page_id);
  return p && index < p->cards.size() && p->cards[index] == card;
}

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

RangeWord range_of(const Card& card) {
  if (card.range) {
    if (auto w = card.range->member()) return *w;
  }
  return RangeWord::H24;
}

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

std::optional<EditError> apply_draft(Page& page, std::size_t index, const CardDraft& draft) {
  if (index >= page.cards.size()) return EditError::CardGone;
  const Card& old = page.cards[index];
  const Offer* offer = offer_of(old.kind);
  if (!offer) return EditError::UnknownKind;

  Card card = old;  // kind, size, size number and kept keys stay
  const std::string_view name = text::trim(draft.name);
  if (text::char_count(name) > kMaxCardTextChars) return EditError::TextTooLong;
  card.name = offer->name && !name.empty() ? std::optional<std::string>(name) : std::nullopt;

  if (offer->text) {
    auto line = title_text(draft.text);
    if (!line) return line.error();
    card.text = std::move(line).value();
  }
  if (offer->devices) {
    card.devices = distinct(draft.devices);
    if (auto e = check_count(*offer, card.devices.size())) return e;
  }

  const bool metric_allowed = draft.metric == MetricWord::Hum ||
                              (draft.metric == MetricWord::Both && old.kind == CardKindWord::Value);
  card.metric = offer->metric && metric_allowed ? std::optional<Metric>(draft.metric) : std::nullopt;
  card.spark = offer->spark && !draft.spark ? std::optional<bool>(false) : std::nullopt;

  const bool unknown_range = old.range && !old.range->member();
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

const kind::PointDef* main_point(kind::Kind k) {
  if (k != kind::Kind::ThSensor && k != kind::Kind::Switch && k != kind::Kind::Relay4) return nullptr;
  for (const kind::PointDef& p : kind::fixed_points(k)) {
    if (p.value_type == kind::PointType::Number && !p.writable) return &p;
  }
  return nullptr;
}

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

std::vector<std::int64_t> device_choices(std::span<const DeviceState> devices, const CardKind& kind) {
  std::vector<std::int64_t> out;
  for (const DeviceState& d : devices) {
    if (device_fits(kind, d.device.kind)) out.push_back(d.device.id);
  }
  return out;
}

std::vector<std::int64_t> pick_device(const CardKind& kind, std::span<const std::int64_t> selected, std::int64_t id) {
  const Offer* offer = offer_of(kind);
  if (!offer || offer->max_devices == 0) return {};
  if (offer->max_devices == 1) return {id};
  std::vector<std::int64_t> out;
  const bool had = std::find(selected.begin(), selected.end(), id) != selected.end();
  for (std::int64_t s : selected) {
    if (s != id) out.push_back(s);
  }
  if (had) return out;
  out.push_back(id);
  if (out.size() > offer->max_devices) out.erase(out.begin(), out.end() - static_cast<std::ptrdiff_t>(offer->max_devices));
  return out;
}

// ---- Identities ----

std::span<const std::uint64_t> CardIds::of(std::string_view page_id) const {
  const auto it = by_page.find(page_id);
  if (it == by_page.end()) return {};
  return it->second;
}

void CardIds::follow(const std::vector<Page>& old_pages, const std::vector<Page>& new_pages) {
  std::map<std::string, std::vector<std::uint64_t>, std::less<>> next;
  for (const Page& p : new_pages) {
    // A repeated page id has one entry: the first page's, as `page` finds it.
    if (next.count(p.id) != 0) continue;
    const Page* old = page(old_pages, p.id);
    const std::span<const std::uint64_t> old_ids = of(p.id);
    const bool matchable = old && old_ids.size() == old->cards.size();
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

double retry_at(double now, backoff::Backoff& b) { return now + static_cast<double>(b.next_delay_ms()) / 1000.0; }

}  // namespace

void Sync::edited(double now) {
  if (std::holds_alternative<Saving>(state_)) {
    edit_during_save_ = now;
  } else if (std::holds_alternative<Reloading>(state_)) {
    edit_during_reload_ = now;
  } else {
    state_ = Dirty{now};
  }
}

std::optional<SaveRequest> Sync::due(double now) {
  const Dirty* dirty = std::get_if<Dirty>(&state_);
  if (!dirty || !(now - dirty->since >= kSettleSecs)) return std::nullopt;
  if (save_retry_at_ && !(now >= *save_retry_at_)) return std::nullopt;
  save_retry_at_.reset();
  state_ = Saving{ver_};
  return SaveRequest{ver_};
}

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
    state_ = Dirty{edit_during_save_.value_or(now - kSettleSecs)};
    edit_during_save_.reset();
    save_retry_at_ = retry_at(now, save_backoff_);
  }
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
  edit_during_save_.reset();
  reload_retry_at_.reset();
  state_ = Reloading{};
}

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

std::optional<std::string_view> Sync::reload_failed(double now) {
  if (!std::holds_alternative<Reloading>(state_)) return std::nullopt;
  reload_retry_at_ = retry_at(now, reload_backoff_);
  if (reload_warned_) return std::nullopt;
  reload_warned_ = true;
  return kReloadFailed;
}

}  // namespace halmo_client::dash
