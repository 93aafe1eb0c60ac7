/*
 * Models dashboard pages and cards as JSON records and validates them. Card and Page read their
 * known keys through the Fields reader, keep every other member in extra and append it again when
 * writing, so members this code does not name survive a round trip. Kinds, metrics, ranges and
 * scopes are open words: any string goes through the word type's parse. validate_card checks only
 * cards whose kind maps to a CardKindWord. validate_pages walks pages in order and returns the
 * first DashError, whose message names the page and card indices.
 */
#include "halmo_proto/dash.hpp"

#include <algorithm>
#include <utility>

#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_proto::dash {

namespace {

using fields::Fields;

// These must match the keys Card::from_json reads. A key read there but missing here would also be
// copied into extra and written twice.
constexpr std::array<std::string_view, 12> kCardKeys{"k", "d", "s", "t", "n", "m", "sp", "r", "ln", "lv", "cf", "sc"};
constexpr std::array<std::string_view, 3> kPageKeys{"id", "name", "cards"};

// Dereferences as_object, so obj must be an object; callers run this only after f.ok(). Unnamed
// members keep their original order.
template <std::size_t N>
json::Object unnamed_members(const json::Json& obj, const std::array<std::string_view, N>& named) {
  json::Object extra;
  for (const auto& [key, value] : *obj.as_object()) {
    if (std::find(named.begin(), named.end(), key) == named.end()) extra.emplace_back(key, value);
  }
  return extra;
}

// A non-string gives nullopt; any string is handed to Word::parse.
template <typename Word>
auto as_open_word(const json::Json& j) -> std::optional<Word> {
  const std::string* s = j.as_string();
  if (s == nullptr) return std::nullopt;
  return Word::parse(*s);
}

// Extra members go after the named ones.
void append_extra(json::Json& obj, const json::Object& extra) {
  for (const auto& [key, value] : extra) obj.add(key, value);
}

// In CardKindWord order.
constexpr std::array<DeviceBounds, 8> kDeviceBounds{{
    {1, 1},  // value
    {1, 2},  // chart
    {1, 1},  // camera
    {1, 1},  // switch
    {1, 1},  // amp
    {0, 0},  // alert
    {0, 0},  // count
    {0, 0},  // title
}};

// Compares every pair. Empty and one-element lists never repeat.
bool has_repeats(const std::vector<std::int64_t>& ids) {
  for (std::size_t i = 0; i < ids.size(); ++i) {
    for (std::size_t j = i + 1; j < ids.size(); ++j) {
      if (ids[i] == ids[j]) return true;
    }
  }
  return false;
}

// An absent text never counts as too long.
bool too_long(const std::optional<std::string>& s) {
  return s && text::char_count(*s) > kMaxCardTextChars;
}

// The index is used exactly as the caller passes it.
std::string page_prefix(std::size_t page) { return "trang " + std::to_string(page); }

std::string card_prefix(std::size_t page, std::size_t card) {
  return page_prefix(page) + ", thẻ " + std::to_string(card);
}

}  // namespace

// 0 and 1 give Small, 2 and 3 give Medium, 4 and up give Large. A missing "s" is read as 0, which
// gives Small.
CardSize size_of_number(std::uint64_t s) {
  if (s <= 1) return CardSize::Small;
  if (s <= 3) return CardSize::Medium;
  return CardSize::Large;
}

// Keeps the number that was read while it still maps to size. Otherwise it writes 1, 2 or 4.
// Example: a read "s" of 3 is Medium and writes 3 again; after size is changed to Large it writes
// 4.
std::uint64_t Card::size_to_write() const {
  if (size_number && size_of_number(*size_number) == size) return *size_number;
  switch (size) {
    case CardSize::Small: return 1;
    case CardSize::Medium: return 2;
    case CardSize::Large: return 4;
  }
  return 1;
}

std::optional<Card> Card::from_json(const json::Json& j) {
  return fields::read_json<Card>(j, [&j](Fields& f) {
    Card c;
    // "k" is required; devices default to an empty list.
    c.kind = f.required("k", as_open_word<CardKind>);
    c.devices = f.given_or("d", Fields::as_list(Fields::as_i64), std::vector<std::int64_t>());
    c.size_number = f.if_given("s", Fields::as_u64);
    c.size = size_of_number(c.size_number.value_or(0));
    c.text = f.opt_text("t");
    c.name = f.opt_text("n");
    c.metric = f.optional("m", as_open_word<Metric>);
    c.spark = f.opt_flag("sp");
    c.range = f.optional("r", as_open_word<Range>);
    c.lines = f.opt_flag("ln");
    c.live = f.opt_flag("lv");
    c.confirm = f.opt_flag("cf");
    c.scope = f.optional("sc", as_open_word<Scope>);
    // Only after a successful read is j known to be an object for unnamed_members.
    if (f.ok()) c.extra = unnamed_members(j, kCardKeys);
    return c;
  });
}

HALMO_RECORD_TEXT_FORMS(Card)

json::Json Card::to_json_value() const {
  fields::Writer w;
  w.add("k", json::Json(kind.text()));
  if (!devices.empty()) w.add("d", fields::int_list(devices));
  // "s" is always written, even when it was absent on read.
  w.add("s", json::Json(size_to_write()));
  w.add_opt("t", text);
  w.add_opt("n", name);
  if (metric) w.add("m", json::Json(metric->text()));
  w.add_opt("sp", spark);
  if (range) w.add("r", json::Json(range->text()));
  w.add_opt("ln", lines);
  w.add_opt("lv", live);
  w.add_opt("cf", confirm);
  if (scope) w.add("sc", json::Json(scope->text()));
  json::Json out = w.done();
  append_extra(out, extra);
  return out;
}

// Cards and extra start empty.
Page Page::make(std::string id, std::string name) { return Page{std::move(id), std::move(name), {}, {}}; }

std::optional<Page> Page::from_json(const json::Json& j) {
  return fields::read_json<Page>(j, [&j](Fields& f) {
    Page p;
    p.id = f.text("id");
    p.name = f.text("name");
    p.cards = f.given_or("cards", Fields::as_list(fields::read<Card>), std::vector<Card>());
    if (f.ok()) p.extra = unnamed_members(j, kPageKeys);
    return p;
  });
}

HALMO_RECORD_TEXT_FORMS(Page)

json::Json Page::to_json_value() const {
  json::Json out = fields::Writer()
                       .add("id", json::Json(id))
                       .add("name", json::Json(name))
                       .add("cards", fields::list_value(cards))
                       .done();
  append_extra(out, extra);
  return out;
}

// page and card are the indices stored in the error. TooManyPages needs neither.
std::string DashError::message() const {
  switch (code) {
    case Code::TooManyPages: return "quá " + std::to_string(kMaxPages) + " trang";
    case Code::TooManyCards: return page_prefix(page) + ": quá " + std::to_string(kMaxCards) + " thẻ";
    case Code::BadPageId: return page_prefix(page) + ": mã trang không hợp lệ";
    case Code::DupPageId: return page_prefix(page) + ": mã trang bị trùng";
    case Code::BadPageName: return page_prefix(page) + ": tên trang trống hoặc thừa khoảng trắng";
    case Code::PageNameTooLong:
      return page_prefix(page) + ": tên trang quá " + std::to_string(kMaxPageNameChars) + " ký tự";
    case Code::BadDevices: return card_prefix(page, card) + ": số thiết bị không hợp lệ";
    case Code::TitleEmpty: return card_prefix(page, card) + ": thẻ tiêu đề thiếu chữ";
    case Code::TextTooLong:
      return card_prefix(page, card) + ": chữ quá " + std::to_string(kMaxCardTextChars) + " ký tự";
  }
  return {};
}

bool is_page_id(std::string_view text) { return text::is_id(text); }

// Indexes kDeviceBounds by the enum's numeric value, so that table must list every CardKindWord in
// enum order.
DeviceBounds device_bounds(CardKindWord kind) { return kDeviceBounds[static_cast<std::size_t>(kind)]; }

std::optional<DashError> validate_card(const Card& card, std::size_t page, std::size_t position) {
  const std::optional<CardKindWord> kind = card.kind.member();
  // A kind that maps to no CardKindWord passes unchecked.
  if (!kind) return std::nullopt;
  const auto fault = [&](DashError::Code code) { return DashError{code, page, position}; };
  const DeviceBounds bounds = device_bounds(*kind);
  // Device ids must be distinct and within the kind's bounds. A chart takes 1 or 2 ids; alert,
  // count and title take none.
  if (has_repeats(card.devices) || card.devices.size() < bounds.min || card.devices.size() > bounds.max) {
    return fault(DashError::Code::BadDevices);
  }
  if (too_long(card.text) || too_long(card.name)) return fault(DashError::Code::TextTooLong);
  // A title card needs text that is not blank after trimming.
  if (*kind == CardKindWord::Title && (!card.text || text::trim(*card.text).empty())) {
    return fault(DashError::Code::TitleEmpty);
  }
  return std::nullopt;
}

std::optional<DashError> validate_pages(const std::vector<Page>& pages) {
  // This error carries no page index.
  if (pages.size() > kMaxPages) return DashError{DashError::Code::TooManyPages};
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Page& p = pages[i];
    const auto fault = [i](DashError::Code code) { return DashError{code, i}; };
    if (!is_page_id(p.id)) return fault(DashError::Code::BadPageId);
    // Each id is compared with all earlier ones, so a duplicate is reported on the later page.
    for (std::size_t earlier = 0; earlier < i; ++earlier) {
      if (pages[earlier].id == p.id) return fault(DashError::Code::DupPageId);
    }
    // The name must be non-empty and have no surrounding whitespace: trimming must not change its
    // length.
    if (p.name.empty() || text::trim(p.name).size() != p.name.size()) return fault(DashError::Code::BadPageName);
    if (text::char_count(p.name) > kMaxPageNameChars) return fault(DashError::Code::PageNameTooLong);
    if (p.cards.size() > kMaxCards) return fault(DashError::Code::TooManyCards);
    for (std::size_t c = 0; c < p.cards.size(); ++c) {
      if (auto e = validate_card(p.cards[c], i, c)) return e;
    }
  }
  return std::nullopt;
}

std::optional<Dashboard> Dashboard::from_json(const json::Json& j) {
  return fields::read_json<Dashboard>(j, [](Fields& f) {
    Dashboard d;
    // ver defaults to 0 and pages to an empty list.
    d.ver = f.given_or("ver", Fields::as_u64, std::uint64_t{0});
    d.pages = f.given_or("pages", Fields::as_list(fields::read<Page>), std::vector<Page>());
    return d;
  });
}

HALMO_RECORD_TEXT_FORMS(Dashboard)

json::Json Dashboard::to_json_value() const {
  return fields::Writer().add("ver", json::Json(ver)).add("pages", fields::list_value(pages)).done();
}

}  // namespace halmo_proto::dash
