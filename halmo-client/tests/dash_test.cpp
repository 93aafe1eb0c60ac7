/*
 * Checks the dashboard model. Pages and cards are edited within fixed limits that report typed
 * errors. A card editor draft is written back as JSON that keeps only the fields a card's kind
 * offers. Card identities are followed across reloads, and Sync times layout saves and reloads.
 * Card views are built from a Store of device state, and chart polylines, axes and amplifier
 * channel lines are derived. Cards are built from JSON with card(), and stores are built from Dev
 * descriptions with store_of, which applies a live snapshot at kNow.
 */
#include "halmo_client/dash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "halmo_client/fmt.hpp"
#include "halmo_proto/number.hpp"

namespace {

namespace dash = halmo_client::dash;
using dash::Card;
using dash::CardKind;
using dash::CardKindWord;
using dash::CardSize;
using dash::EditError;
using dash::Page;

// Used to check that every non-finite value is dropped or kept out of chart coordinates.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A JSON text that fails to parse records a test failure and gives a default Card, so the test
// goes on running.
Card card(const char* json) {
  auto c = Card::parse(json);
  EXPECT_TRUE(c.has_value()) << json;
  return c.value_or(Card{});
}

// Each page gets the id as given, a name built from it, and no cards.
std::vector<Page> pages_with_ids(std::vector<std::string> ids) {
  std::vector<Page> out;
  for (auto& id : ids) out.push_back(Page::make(id, "Trang " + id));
  return out;
}

std::vector<std::string> ids_of(const std::vector<Page>& pages) {
  std::vector<std::string> out;
  for (const Page& p : pages) out.push_back(p.id);
  return out;
}

// Only NaN and the infinities go. Order, duplicates, -0.0 and 1e308 all stay.
TEST(DashFiniteValues, KeepsOrderAndDropsOnlyNonFinite) {
  struct Case {
    std::vector<double> in;
    std::vector<double> want;
  };
  const Case cases[] = {
      {{}, {}},
      {{kNaN, kInf, -kInf}, {}},
      {{3, kNaN, -1, kInf, 3, -0.0, 1e308}, {3, -1, 3, -0.0, 1e308}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(halmo_client::dash::finite_values(c.in), c.want);
  }
}

// ---- Pages ----

TEST(DashPages, NamesAreTrimmedAndCountedInCharacters) {
  // 24 characters is the longest name accepted, and 25 is refused.
  const std::string twenty_four(24, 'a');
  // 24 two-byte letters: 48 bytes, still 24 characters.
  std::string accented;
  // Each letter takes several bytes in UTF-8. This name passes only because the limit counts
  // characters, not bytes.
  for (int i = 0; i < 24; ++i) accented += "ắ";
  struct Case {
    std::string in;
    std::optional<std::string> want;
    // The error is read only when no name is wanted, so the default suits the empty cases.
    EditError error = EditError::NameEmpty;
  };
  // Trimming also removes Unicode spaces such as the no-break and ideographic spaces around "Nhà
  // yến 1", not only ASCII whitespace.
  const Case cases[] = {
      {"  " + twenty_four + "\t", twenty_four},
      {accented, accented},
      {"\u00a0Nhà yến 1\u3000", "Nhà yến 1"},
      {twenty_four + "b", std::nullopt, EditError::NameTooLong},
      {accented + "ắ", std::nullopt, EditError::NameTooLong},
      {"   ", std::nullopt, EditError::NameEmpty},
      {"", std::nullopt, EditError::NameEmpty},
  };
  for (const Case& c : cases) {
    auto got = dash::clean_name(c.in);
    if (c.want) {
      ASSERT_TRUE(got.ok()) << c.in;
      EXPECT_EQ(*got, *c.want);
    } else {
      ASSERT_FALSE(got.ok()) << c.in;
      EXPECT_EQ(got.error(), c.error) << c.in;
    }
  }
}

TEST(DashPages, AddPageChecksTheNameBeforeTheCount) {
  std::vector<Page> pages;
  // With a start count of 0 and each new id taken, the ids run p0 to p9 and then pa, pb in base
  // 36. The name is trimmed on the way in.
  for (int i = 0; i < 12; ++i) {
    auto id = dash::add_page(pages, "  Trang  ", 0);
    ASSERT_TRUE(id.ok()) << i;
    EXPECT_EQ(*id, "p" + std::string(1, "0123456789ab"[i]));
  }
  EXPECT_EQ(pages.back().name, "Trang");
  EXPECT_TRUE(pages.back().cards.empty());
  // The copy lets the test show that neither refusal changes the list. With twelve pages present,
  // a blank name still reports NameEmpty rather than TooManyPages.
  const auto before = pages;
  auto empty = dash::add_page(pages, " ", 0);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), EditError::NameEmpty);
  auto full = dash::add_page(pages, "Kho", 0);
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error(), EditError::TooManyPages);
  EXPECT_EQ(dash::message(full.error()), "Đã đủ 12 trang, xoá bớt một trang để thêm");
  EXPECT_EQ(pages, before);
}

TEST(DashPages, NewPageIdSkipsTakenIdsInBase36) {
  struct Case {
    std::vector<std::string> taken;
    std::uint64_t start;
    std::string want;
  };
  // The search starts at the given count in base 36 and moves past ids already in use. From 35,
  // "pz" and "p10" are taken, so 36 + 1 gives "p11". The largest uint64 is written out in full,
  // and when that id is taken the count wraps to 0.
  const Case cases[] = {
      {{"pz", "p10"}, 35, "p11"},
      {{}, 0, "p0"},
      {{"p0"}, 0, "p1"},
      {{}, 36 * 36, "p100"},
      {{}, std::numeric_limits<std::uint64_t>::max(), "p3w5e11264sgsf"},
      // The count wraps rather than overflowing.
      {{"p3w5e11264sgsf"}, std::numeric_limits<std::uint64_t>::max(), "p0"},
  };
  for (const Case& c : cases) EXPECT_EQ(dash::new_page_id(pages_with_ids(c.taken), c.start), c.want) << c.start;
}

TEST(DashPages, DeletePageNamesThePageToShowNext) {
  struct Case {
    std::vector<std::string> ids;
    std::string gone;
    std::optional<std::string> next;
    std::vector<std::string> left;
  };
  // The page shown next is the one that followed the deleted page, or the one before it when the
  // last page goes. Deleting the only page gives no next page.
  const Case cases[] = {
      {{"a", "b", "c"}, "c", "b", {"a", "b"}},
      {{"a", "b", "c"}, "b", "c", {"a", "c"}},
      {{"a", "b", "c"}, "a", "b", {"b", "c"}},
      {{"a"}, "a", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    auto pages = pages_with_ids(c.ids);
    auto next = dash::delete_page(pages, c.gone);
    ASSERT_TRUE(next.ok()) << c.gone;
    EXPECT_EQ(*next, c.next) << c.gone;
    EXPECT_EQ(ids_of(pages), c.left) << c.gone;
  }
  // An unknown id reports PageGone and leaves the list as it was.
  auto pages = pages_with_ids({"a"});
  auto gone = dash::delete_page(pages, "x");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error(), EditError::PageGone);
  EXPECT_EQ(ids_of(pages), std::vector<std::string>{"a"});
}

TEST(DashPages, RenameAndLookup) {
  auto pages = pages_with_ids({"a", "b"});
  // A successful rename returns no error and stores the trimmed name.
  EXPECT_EQ(dash::rename_page(pages, "b", "  Kho  "), std::nullopt);
  EXPECT_EQ(pages[1].name, "Kho");
  // The name is judged before the page is looked for.
  EXPECT_EQ(dash::rename_page(pages, "x", ""), EditError::NameEmpty);
  EXPECT_EQ(dash::rename_page(pages, "x", "Kho"), EditError::PageGone);
  EXPECT_EQ(pages[1].name, "Kho");

  // resolve_page gives back the id only when a page has it. An unknown id or no id gives nothing.
  EXPECT_EQ(dash::resolve_page(pages, "b"), "b");
  EXPECT_EQ(dash::resolve_page(pages, "x"), std::nullopt);
  EXPECT_EQ(dash::resolve_page(pages, std::nullopt), std::nullopt);
  EXPECT_EQ(dash::delete_page_question("Kho"),
            "Xoá trang \"Kho\"? Thẻ trên trang sẽ mất, thiết bị không bị ảnh hưởng.");
}

TEST(DashPages, PageDevicesInOrderOfFirstMention) {
  Page p = Page::make("a", "A");
  p.cards = {card(R"({"k":"chart","d":[5,7]})"), card(R"({"k":"gauge","d":[9]})"), card(R"({"k":"value","d":[7]})"),
             card(R"({"k":"camera","d":[3]})")};
  // Devices are collected across cards in order of first mention, and the repeated 7 is listed
  // once. The card with an unknown kind still adds its device.
  EXPECT_EQ(dash::page_devices(p), (std::vector<std::int64_t>{5, 7, 3}));
}

// ---- Cards ----

TEST(DashCards, AddCardNormalisesOrRefuses) {
  struct Case {
    const char* kind;
    std::vector<std::int64_t> ids;
    std::optional<CardSize> size;
    std::string text;
    std::optional<EditError> error;
    std::vector<std::int64_t> devices;
    CardSize want_size = CardSize::Small;
    std::optional<std::string> want_text;
  };
  // Devices are de-duplicated before the count is checked, so {5,5,7} becomes {5,7}, while {1,1,2}
  // on a one-device value card still leaves two. Each kind has a default size, and a title is
  // always Large whatever size is asked. Alert, count and title cards keep no devices. Text is
  // kept only for a title, trimmed, and a blank one becomes the default caption. A title of 41
  // characters is too long.
  const Case cases[] = {
      {"chart", {5, 5, 7}, std::nullopt, "", std::nullopt, {5, 7}, CardSize::Medium, std::nullopt},
      {"value", {4}, std::nullopt, "ignored", std::nullopt, {4}, CardSize::Small, std::nullopt},
      {"value", {4}, CardSize::Large, "", std::nullopt, {4}, CardSize::Large, std::nullopt},
      {"camera", {2}, std::nullopt, "", std::nullopt, {2}, CardSize::Medium, std::nullopt},
      {"switch", {2}, std::nullopt, "", std::nullopt, {2}, CardSize::Small, std::nullopt},
      {"amp", {2}, std::nullopt, "", std::nullopt, {2}, CardSize::Medium, std::nullopt},
      {"alert", {1, 2}, std::nullopt, "", std::nullopt, {}, CardSize::Medium, std::nullopt},
      {"count", {}, std::nullopt, "", std::nullopt, {}, CardSize::Small, std::nullopt},
      {"title", {1}, CardSize::Small, "  ", std::nullopt, {}, CardSize::Large, "Nhóm thẻ"},
      {"title", {}, std::nullopt, " Chuồng A ", std::nullopt, {}, CardSize::Large, "Chuồng A"},
      {"value", {}, std::nullopt, "", EditError::NoDevice, {}, CardSize::Small, std::nullopt},
      {"value", {1, 1, 2}, std::nullopt, "", EditError::TooManyDevices, {}, CardSize::Small, std::nullopt},
      {"chart", {1, 2, 3}, std::nullopt, "", EditError::TooManyDevices, {}, CardSize::Small, std::nullopt},
      {"title", {}, std::nullopt, std::string(41, 'x'), EditError::TextTooLong, {}, CardSize::Small, std::nullopt},
      {"gauge", {1}, std::nullopt, "", EditError::UnknownKind, {}, CardSize::Small, std::nullopt},
  };
  for (const Case& c : cases) {
    Page p = Page::make("a", "A");
    auto at = dash::add_card(p, CardKind::parse(c.kind), c.ids, c.size, c.text);
    if (c.error) {
      ASSERT_FALSE(at.ok()) << c.kind;
      EXPECT_EQ(at.error(), *c.error) << c.kind;
      EXPECT_TRUE(p.cards.empty()) << c.kind;
      continue;
    }
    ASSERT_TRUE(at.ok()) << c.kind;
    // The new card goes to the end of the page, which here is index 0.
    ASSERT_EQ(*at, 0u);
    const Card& got = p.cards[0];
    EXPECT_EQ(got.kind.text(), c.kind);
    EXPECT_EQ(got.devices, c.devices) << c.kind;
    EXPECT_EQ(got.size, c.want_size) << c.kind;
    EXPECT_EQ(got.text, c.want_text) << c.kind;
    EXPECT_EQ(got.size_number, std::nullopt);
    EXPECT_EQ(got.name, std::nullopt);
  }
}

TEST(DashCards, FortyFirstCardIsRefused) {
  Page p = Page::make("a", "A");
  // 40 cards is the most a page holds, and the refused card leaves the count at 40.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(dash::add_card(p, CardKindWord::Count, {}, std::nullopt, "").ok());
  auto more = dash::add_card(p, CardKindWord::Count, {}, std::nullopt, "");
  ASSERT_FALSE(more.ok());
  EXPECT_EQ(more.error(), EditError::PageFull);
  EXPECT_EQ(p.cards.size(), 40u);
  // The unknown kind is named first, even on a full page.
  EXPECT_EQ(dash::add_card(p, CardKind::parse("gauge"), {}, std::nullopt, "").error(), EditError::UnknownKind);
}

TEST(DashCards, MoveResizeAndRemoveKeepUnknownCardsWhole) {
  // This card has an unknown kind and unknown fields. Moving, resizing and removing must carry it
  // whole, including "zz" and the "r" word.
  const Card newer = card(R"({"k":"gauge","d":[9],"s":3,"zz":[1,2],"r":"1y"})");
  Page p = Page::make("a", "A");
  p.cards = {card(R"({"k":"value","d":[1]})"), newer, card(R"({"k":"title","t":"T","s":4})")};

  struct Move {
    std::size_t from, to;
    bool ok;
  };
  // A move to the same place, or from or to an index past the end, is refused. The two accepted
  // moves give [newer, value, title] and then [value, title, newer].
  const Move moves[] = {{1, 1, false}, {3, 0, false}, {0, 3, false}, {1, 0, true}, {0, 2, true}};
  for (const Move& m : moves) EXPECT_EQ(dash::move_card(p, m.from, m.to), m.ok) << m.from << "->" << m.to;
  ASSERT_EQ(p.cards[2], newer);
  // The position in the text is one-based: index 2 of three cards is position 3.
  EXPECT_EQ(dash::moved_text(2, 3), "Thẻ đã chuyển tới vị trí 3 trên 3");

  // gauge Medium → Large → Small; the title stays Large.
  EXPECT_EQ(*dash::cycle_size(p, 2), CardSize::Large);
  EXPECT_EQ(*dash::cycle_size(p, 2), CardSize::Small);
  EXPECT_EQ(*dash::cycle_size(p, 1), CardSize::Large);
  // An index past the end reports CardGone. The resizes above must leave the unknown fields and
  // range as they were.
  EXPECT_EQ(dash::cycle_size(p, 3).error(), EditError::CardGone);
  EXPECT_EQ(p.cards[2].extra, newer.extra);
  EXPECT_EQ(p.cards[2].range, newer.range);

  EXPECT_EQ(dash::remove_card(p, 3).error(), EditError::CardGone);
  // The removed card is handed back with its unknown fields.
  auto removed = dash::remove_card(p, 2);
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(removed->extra, newer.extra);
  EXPECT_EQ(p.cards.size(), 2u);
}

TEST(DashCards, SpanAndConfirm) {
  struct Case {
    CardSize size;
    std::uint32_t columns, want;
  };
  // Small takes one column, Medium two, and Large the whole row. Each is capped at the column
  // count, and zero columns still give a span of 1.
  const Case cases[] = {{CardSize::Small, 4, 1}, {CardSize::Medium, 4, 2}, {CardSize::Medium, 1, 1},
                        {CardSize::Large, 4, 4}, {CardSize::Large, 0, 1}, {CardSize::Small, 0, 1}};
  for (const Case& c : cases) EXPECT_EQ(dash::span(c.size, c.columns), c.want) << c.columns;

  const Card asks = card(R"({"k":"switch","d":[1],"cf":true})");
  // A question is returned only when the card has "cf" set and the flag passed is false.
  EXPECT_EQ(dash::confirm_question(asks, "Bơm", false), "Tắt Bơm?");
  EXPECT_EQ(dash::confirm_question(asks, "Bơm", true), std::nullopt);
  EXPECT_EQ(dash::confirm_question(card(R"({"k":"switch","d":[1]})"), "Bơm", false), std::nullopt);

  std::vector<Page> pages = {Page::make("a", "A")};
  pages[0].cards = {asks};
  // All three must hold: the page exists, the index is in range, and the card there equals the one
  // given. Changing its confirm field is enough to fail.
  EXPECT_TRUE(dash::card_still(pages, "a", 0, asks));
  EXPECT_FALSE(dash::card_still(pages, "a", 1, asks));
  EXPECT_FALSE(dash::card_still(pages, "b", 0, asks));
  pages[0].cards[0].confirm = false;
  EXPECT_FALSE(dash::card_still(pages, "a", 0, asks));
}

// ---- Card editor ----

TEST(DashDraft, ReadsEveryDefault) {
  // The draft shows what the card displays. A chart stored with "both" shows temperature, the
  // unknown range "1y" shows 24 hours, the unknown scope "zone" shows the page, and the sparkline
  // starts on.
  const auto d = dash::CardDraft::of(card(R"({"k":"chart","d":[1,2],"m":"both","r":"1y","sc":"zone"})"));
  EXPECT_EQ(d.metric, dash::MetricWord::Temp);  // a chart cannot show both
  EXPECT_EQ(d.range, dash::RangeWord::H24);
  EXPECT_EQ(d.scope, dash::ScopeWord::Page);
  EXPECT_TRUE(d.spark);
  EXPECT_FALSE(d.lines || d.live || d.confirm);
  EXPECT_EQ(d.devices, (std::vector<std::int64_t>{1, 2}));
  // A value card may keep "both", while an unknown metric word reads as temperature.
  EXPECT_EQ(dash::metric_of(card(R"({"k":"value","d":[1],"m":"both"})")), dash::MetricWord::Both);
  EXPECT_EQ(dash::metric_of(card(R"({"k":"value","d":[1],"m":"co2"})")), dash::MetricWord::Temp);

  // Labels for unknown words fall back to the same defaults the draft shows.
  EXPECT_EQ(dash::metric_label(dash::Metric::parse("co2")), "Nhiệt độ");
  EXPECT_EQ(dash::metric_label(dash::MetricWord::Hum), "Độ ẩm");
  EXPECT_EQ(dash::metric_label(dash::MetricWord::Both), "Cả hai");
  EXPECT_EQ(dash::range_label(dash::RangeWord::H6), "6 giờ");
  EXPECT_EQ(dash::range_label(dash::Range::parse("1y")), "24 giờ");
  EXPECT_EQ(dash::range_label(dash::RangeWord::D7), "7 ngày");
  EXPECT_EQ(dash::scope_label(dash::ScopeWord::All), "Mọi thiết bị");
  EXPECT_EQ(dash::scope_label(dash::Scope::parse("zone")), "Thiết bị trên trang");
}

TEST(DashDraft, ApplyStoresOnlyWhatTheKindOffersAndNoDefaults) {
  struct Case {
    const char* before;
    void (*edit)(dash::CardDraft&);
    const char* after;  // the card as written back
  };
  // Write-back keeps only the fields the kind offers, and fields left at their default are
  // dropped. A chart at temperature stores no "m", and its spark and live settings are ignored. A
  // value card stores "sp":false because the default is on. Devices are de-duplicated, the name is
  // trimmed, and a blank name is dropped. "s" is always written. An unknown range or scope word
  // survives when the draft leaves the shown default alone, as do unknown keys like "zz". A title
  // takes no devices, and its blank text becomes the default caption.
  const Case cases[] = {
      // A chart stored as "both" shows temp; applied unchanged it stores no metric.
      {R"({"k":"chart","d":[1],"s":2,"m":"both"})", [](dash::CardDraft&) {}, R"({"k":"chart","d":[1],"s":2})"},
      {R"({"k":"chart","d":[1],"s":2})",
       [](dash::CardDraft& d) {
         d.metric = dash::MetricWord::Hum;
         d.range = dash::RangeWord::D7;
         d.lines = true;
         d.devices = {3, 3, 4};
         d.name = "  Chuồng  ";
         d.spark = false;  // not a chart's
         d.live = true;    // not a chart's
       },
       R"({"k":"chart","d":[3,4],"s":2,"n":"Chuồng","m":"hum","r":"7d","ln":true})"},
      {R"({"k":"chart","d":[1],"s":2})", [](dash::CardDraft& d) { d.metric = dash::MetricWord::Both; },
       R"({"k":"chart","d":[1],"s":2})"},
      {R"({"k":"value","d":[1],"sp":true,"m":"temp"})",
       [](dash::CardDraft& d) {
         d.metric = dash::MetricWord::Both;
         d.spark = false;
         d.name = "   ";
       },
       R"({"k":"value","d":[1],"s":1,"m":"both","sp":false})"},
      // An unknown range or scope word the draft leaves at its shown default survives.
      {R"({"k":"chart","d":[1],"r":"1y","zz":1})", [](dash::CardDraft&) {}, R"({"k":"chart","d":[1],"s":1,"r":"1y","zz":1})"},
      {R"({"k":"chart","d":[1],"r":"1y"})", [](dash::CardDraft& d) { d.range = dash::RangeWord::H6; },
       R"({"k":"chart","d":[1],"s":1,"r":"6h"})"},
      {R"({"k":"alert","sc":"zone"})", [](dash::CardDraft&) {}, R"({"k":"alert","s":1,"sc":"zone"})"},
      {R"({"k":"count","sc":"zone"})", [](dash::CardDraft& d) { d.scope = dash::ScopeWord::All; },
       R"({"k":"count","s":1,"sc":"all"})"},
      {R"({"k":"count","sc":"all","n":"x"})", [](dash::CardDraft& d) { d.scope = dash::ScopeWord::Page; },
       R"({"k":"count","s":1,"n":"x"})"},
      // Fields a kind does not offer are dropped; a title keeps its devices as stored.
      {R"({"k":"camera","d":[1],"m":"hum","lv":false,"cf":true})", [](dash::CardDraft& d) { d.live = true; },
       R"({"k":"camera","d":[1],"s":1,"lv":true})"},
      {R"({"k":"switch","d":[1]})", [](dash::CardDraft& d) { d.confirm = true; }, R"({"k":"switch","d":[1],"s":1,"cf":true})"},
      {R"({"k":"title","t":"A","n":"cap","s":4})",
       [](dash::CardDraft& d) {
         d.text = "  ";
         d.devices = {7};
       },
       R"({"k":"title","s":4,"t":"Nhóm thẻ"})"},
  };
  for (const Case& c : cases) {
    // apply_draft returns no error on success, and to_json gives the fixed key order the expected
    // texts rely on.
    Page p = Page::make("a", "A");
    p.cards = {card(c.before)};
    auto d = dash::CardDraft::of(p.cards[0]);
    c.edit(d);
    ASSERT_EQ(dash::apply_draft(p, 0, d), std::nullopt) << c.before;
    EXPECT_EQ(p.cards[0].to_json(), c.after) << c.before;
  }
}

TEST(DashDraft, RefusalsLeaveThePageAlone) {
  struct Case {
    const char* before;
    std::size_t index;
    void (*edit)(dash::CardDraft&);
    EditError error;
  };
  // A 41-character name or text, no device, three chart devices, an unknown kind and an index past
  // the end are each refused. The page is compared with its copy afterwards to show that a refusal
  // changes nothing.
  const Case cases[] = {
      {R"({"k":"title","t":"A"})", 0, [](dash::CardDraft& d) { d.name = std::string(41, 'n'); }, EditError::TextTooLong},
      {R"({"k":"title","t":"A"})", 0, [](dash::CardDraft& d) { d.text = std::string(41, 't'); }, EditError::TextTooLong},
      {R"({"k":"value","d":[1]})", 0, [](dash::CardDraft& d) { d.devices = {}; }, EditError::NoDevice},
      {R"({"k":"chart","d":[1]})", 0, [](dash::CardDraft& d) { d.devices = {1, 2, 3}; }, EditError::TooManyDevices},
      {R"({"k":"gauge","d":[1]})", 0, [](dash::CardDraft&) {}, EditError::UnknownKind},
      {R"({"k":"value","d":[1]})", 1, [](dash::CardDraft&) {}, EditError::CardGone},
  };
  for (const Case& c : cases) {
    Page p = Page::make("a", "A");
    p.cards = {card(c.before)};
    const Page before = p;
    auto d = dash::CardDraft::of(p.cards[0]);
    c.edit(d);
    EXPECT_EQ(dash::apply_draft(p, c.index, d), c.error) << c.before;
    EXPECT_EQ(p, before) << c.before;
  }
}

TEST(DashDraft, DeviceChoicesAndPicking) {
  namespace kind = halmo_proto::kind;
  // Ids 1 to 5 are a camera, a sensor, a switch, a sensor and an amplifier, matching the kind
  // table below.
  std::vector<dash::DeviceState> devices(5);
  const kind::Kind kinds[] = {kind::Kind::Camera, kind::Kind::ThSensor, kind::Kind::Switch, kind::Kind::ThSensor,
                              kind::Kind::Amp};
  for (std::size_t i = 0; i < devices.size(); ++i) {
    devices[i].device.id = static_cast<std::int64_t>(i + 1);
    devices[i].device.kind = kinds[i];
  }
  struct Choice {
    const char* kind;
    std::vector<std::int64_t> want;
  };
  // Value and chart cards offer the sensors. Camera, switch and amp cards each offer their own
  // kind. Alert, title and unknown kinds offer none.
  const Choice choices[] = {{"value", {2, 4}}, {"chart", {2, 4}}, {"camera", {1}}, {"switch", {3}},
                            {"amp", {5}},      {"alert", {}},     {"title", {}},   {"gauge", {}}};
  for (const Choice& c : choices) EXPECT_EQ(dash::device_choices(devices, CardKind::parse(c.kind)), c.want) << c.kind;

  struct Pick {
    const char* kind;
    std::vector<std::int64_t> selected;
    std::int64_t id;
    std::vector<std::int64_t> want;
  };
  // A chart toggles its picks and holds at most two: adding a third drops the oldest, and picking
  // a chosen one removes it. Single-device kinds replace the pick, and picking the current device
  // keeps it. Kinds without devices always give an empty list.
  const Pick picks[] = {
      {"chart", {1, 2}, 3, {2, 3}}, {"chart", {1, 2}, 2, {1}}, {"chart", {}, 4, {4}},  {"chart", {1}, 4, {1, 4}},
      {"value", {1}, 3, {3}},       {"camera", {}, 3, {3}},    {"amp", {3}, 3, {3}},   {"count", {1}, 3, {}},
      {"title", {}, 3, {}},         {"gauge", {}, 3, {}},
  };
  for (const Pick& p : picks) EXPECT_EQ(dash::pick_device(CardKind::parse(p.kind), p.selected, p.id), p.want) << p.kind;
}

// ---- Identities ----

TEST(DashCardIds, FollowKeepsIdentitiesOfEqualCardsOnTheSamePage) {
  // Identities are numbered from 1 across the pages in order, so p1 gets 1 to 4 and p2 gets 5.
  const Card a = card(R"({"k":"value","d":[1]})");
  const Card b = card(R"({"k":"value","d":[2]})");
  const Card c = card(R"({"k":"count"})");
  std::vector<Page> first = {Page::make("p1", "1"), Page::make("p2", "2")};
  first[0].cards = {a, b, a, c};
  first[1].cards = {c};

  dash::CardIds ids;
  ids.follow({}, first);
  EXPECT_EQ(std::vector<std::uint64_t>(ids.of("p1").begin(), ids.of("p1").end()),
            (std::vector<std::uint64_t>{1, 2, 3, 4}));
  EXPECT_EQ(std::vector<std::uint64_t>(ids.of("p2").begin(), ids.of("p2").end()), (std::vector<std::uint64_t>{5}));

  // The reload swaps b and the second a, changes c, and moves a card from p1 to p2.
  Card c2 = c;
  c2.scope = dash::Scope(dash::ScopeWord::All);
  std::vector<Page> second = {Page::make("p1", "1"), Page::make("p2", "2")};
  second[0].cards = {a, a, b, c2};
  second[1].cards = {c, b};
  ids.follow(first, second);
  EXPECT_EQ(std::vector<std::uint64_t>(ids.of("p1").begin(), ids.of("p1").end()),
            (std::vector<std::uint64_t>{1, 3, 2, 6}));
  EXPECT_EQ(std::vector<std::uint64_t>(ids.of("p2").begin(), ids.of("p2").end()), (std::vector<std::uint64_t>{5, 7}));
  EXPECT_EQ(ids.next_id, 7u);

  // A page that left loses its entry; one that comes back later starts afresh.
  ids.follow(second, {second[0]});
  EXPECT_TRUE(ids.of("p2").empty());
  // p2 reappears with two cards and gets 8 and 9 after the last number issued, not its old
  // identities.
  ids.follow({second[0]}, second);
  EXPECT_EQ(std::vector<std::uint64_t>(ids.of("p2").begin(), ids.of("p2").end()), (std::vector<std::uint64_t>{8, 9}));
  EXPECT_TRUE(ids.of("nope").empty());
}

TEST(DashCardIds, ListNotMatchingTheOldCardsGivesFreshIdentities) {
  const Card a = card(R"({"k":"value","d":[1]})");
  std::vector<Page> old = {Page::make("p1", "1")};
  old[0].cards = {a, a};
  dash::CardIds ids;
  // The stored list has one identity for two old cards, so it cannot be matched. Both cards get
  // fresh numbers after 10, which are 11 and 12.
  ids.next_id = 10;
  ids.by_page["p1"] = {4};  // one identity for two cards
  ids.follow(old, old);
  EXPECT_EQ(std::vector<std::uint64_t>(ids.of("p1").begin(), ids.of("p1").end()), (std::vector<std::uint64_t>{11, 12}));
}

// ---- Saving and reloading ----

TEST(DashSync, SavesASecondAfterTheLastEdit) {
  // A save falls due one second after the latest edit. Edits at 100 and 100.5 put it at 101.5, and
  // it carries the version the layout was loaded at.
  dash::Sync s(7);
  EXPECT_EQ(s.due(100), std::nullopt);
  s.edited(100);
  s.edited(100.5);
  EXPECT_EQ(s.due(101.4), std::nullopt);
  EXPECT_EQ(s.due(101.5), dash::SaveRequest{7});
  // While a save is out, due() asks for nothing more.
  EXPECT_EQ(s.state(), dash::Sync::State(dash::Sync::Saving{7}));
  EXPECT_EQ(s.due(200), std::nullopt);

  // An edit while the save travels makes the layout dirty again once it lands.
  s.edited(102);
  // A save landing gives the new version. Because of the edit at 102, the state goes back to
  // dirty, so another save follows with version 8.
  s.saved(8);
  EXPECT_EQ(s.ver(), 8u);
  EXPECT_EQ(s.state(), dash::Sync::State(dash::Sync::Dirty{102}));
  EXPECT_EQ(s.due(103), dash::SaveRequest{8});
  s.saved(9);
  EXPECT_EQ(s.state(), dash::Sync::State(dash::Sync::Idle{}));
  // A save confirmation with no save in flight is ignored, and the version stays 9.
  s.saved(10);  // no save on its way
  EXPECT_EQ(s.ver(), 9u);
}

TEST(DashSync, FailedSavesBackOff) {
  constexpr std::string_view kMsg = "Chưa lưu được bố cục. App sẽ thử lại.";
  dash::Sync s;
  // A failure while idle returns the message but does not count as a failure.
  EXPECT_EQ(s.failed(5), kMsg);  // idle: only the message
  EXPECT_EQ(s.save_failures(), 0u);

  s.edited(0);
  ASSERT_TRUE(s.due(1));
  EXPECT_EQ(s.failed(10), kMsg);
  // After a failed save the layout stays dirty and is retried one second later, at 11. The stored
  // edit time of 9 sits a second before the failure.
  EXPECT_EQ(s.state(), dash::Sync::State(dash::Sync::Dirty{9}));
  EXPECT_EQ(s.save_retry_at(), 11.0);
  EXPECT_EQ(s.due(10.9), std::nullopt);
  ASSERT_TRUE(s.due(11));
  EXPECT_EQ(s.save_retry_at(), std::nullopt);
  s.edited(11.5);
  // The edit at 11.5 made while saving is kept as the dirty time. The second failure doubles the
  // wait to two seconds, so the retry is at 22.
  EXPECT_EQ(s.failed(20), kMsg);
  EXPECT_EQ(s.save_retry_at(), 22.0);
  EXPECT_EQ(s.state(), dash::Sync::State(dash::Sync::Dirty{11.5}));
  EXPECT_EQ(s.edit_during_save(), std::nullopt);
  EXPECT_EQ(s.save_failures(), 2u);

  double now = 100;
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(s.due(now + 100));
    now += 100;
    s.failed(now);
  }
  // Thirty more failures leave the count held at 16 and the wait held at 30 seconds. A successful
  // save clears the count.
  EXPECT_EQ(s.save_failures(), 16u);
  EXPECT_EQ(s.save_retry_at(), now + 30);
  ASSERT_TRUE(s.due(now + 30));
  s.saved(3);
  EXPECT_EQ(s.save_failures(), 0u);
}

TEST(DashSync, ReloadFailuresWarnOnceAndEditsSurviveTheReload) {
  constexpr std::string_view kMsg = "Chưa tải được bố cục mới";
  dash::Sync s(1);
  // A reload failure with no reload under way is ignored.
  EXPECT_EQ(s.reload_failed(5), std::nullopt);  // not reloading
  EXPECT_EQ(s.reload_retry_at(), std::nullopt);

  s.reloading();
  // Only the first failure of a streak returns the warning. Later ones return nothing but still
  // back off, one second and then two.
  EXPECT_EQ(s.reload_failed(10), kMsg);
  EXPECT_EQ(s.reload_retry_at(), 11.0);
  s.reloading();
  EXPECT_EQ(s.reload_failed(20), std::nullopt);
  EXPECT_EQ(s.reload_retry_at(), 22.0);
  EXPECT_EQ(s.reload_failures(), 2u);
  // A save failure during a reload returns its message and leaves the state as Reloading.
  EXPECT_EQ(s.failed(21), "Chưa lưu được bố cục. App sẽ thử lại.");
  EXPECT_EQ(s.state(), dash::Sync::State(dash::Sync::Reloading{}));

  // An edit during the reload is not lost: the reloaded layout is dirty.
  s.edited(25);
  // During a reload an edit only records its time. The save waits until reloaded(), which turns
  // the new layout dirty at the edit's time and clears the failure streak and warning.
  EXPECT_EQ(s.state(), dash::Sync::State(dash::Sync::Reloading{}));
  EXPECT_EQ(s.due(40), std::nullopt);
  s.reloaded(4);
  EXPECT_EQ(s.ver(), 4u);
  EXPECT_EQ(s.state(), dash::Sync::State(dash::Sync::Dirty{25}));
  EXPECT_EQ(s.reload_failures(), 0u);
  EXPECT_FALSE(s.reload_warned());
  EXPECT_EQ(s.due(40), dash::SaveRequest{4});

  // A reload that interrupts a save carries the edit made during the save.
  s.edited(41);
  s.reloading();
  s.reloaded(5);
  EXPECT_EQ(s.state(), dash::Sync::State(dash::Sync::Dirty{41}));
  s.reloaded(6);  // not reloading
  EXPECT_EQ(s.ver(), 5u);

  // Without an edit, a reload ends idle; a new failure streak warns again.
  dash::Sync quiet(1);
  quiet.reloading();
  EXPECT_EQ(quiet.reload_failed(1), kMsg);
  quiet.reloaded(2);
  EXPECT_EQ(quiet.state(), dash::Sync::State(dash::Sync::Idle{}));
  quiet.reloading();
  EXPECT_EQ(quiet.reload_failed(3), kMsg);
}

// ---- Card views ----

namespace api = halmo_proto::api;
namespace ws = halmo_proto::ws;
using halmo_client::store::Store;
using halmo_proto::kind::Kind;
using halmo_proto::value::Metrics;
using halmo_proto::value::Value;
using dash::Body;
using dash::CardState;
using dash::Graded;
using dash::Level;

constexpr double kNow = 100000;
// A narrow no-break space, which the view texts put between a number and its unit.
const std::string kNn = "\u202F";

// One device as a test wants it; `seen` false leaves it awaiting its first data.
struct Dev {
  // Unless a test says otherwise, a device is an online sensor last seen ten seconds before kNow,
  // with no metrics and no thresholds.
  std::int64_t id;
  Kind kind = Kind::ThSensor;
  bool seen = true;
  bool online = true;
  std::optional<std::int64_t> last_seen = static_cast<std::int64_t>(kNow) - 10;
  Metrics metrics = {};
  api::Thresholds thresholds = {};
};

// The store gets one place with id 1. Every device gets a record named "TB" plus its id in that
// place, but only devices with seen set appear in the snapshot applied at kNow, so the others have
// no live data yet.
Store store_of(const std::vector<Dev>& devs) {
  Store s;
  s.set_places({api::Place{1, "Nhà yến", "yen", {}}});
  std::vector<ws::DeviceLive> live;
  std::vector<api::Device> records;
  for (const Dev& d : devs) {
    if (d.seen) live.push_back({d.id, d.online, d.last_seen, d.metrics});
    api::Device r;
    r.id = d.id;
    r.kind = d.kind;
    r.name = "TB" + std::to_string(d.id);
    r.place_id = 1;
    r.thresholds = d.thresholds;
    records.push_back(std::move(r));
  }
  s.apply(ws::ServerMsg{ws::ServerMsg::Snapshot{std::move(live)}}, kNow);
  s.set_devices(std::move(records));
  return s;
}

// Temperature is stored as a float and humidity as an integer, matching how the views format them.
Metrics climate(double temp, std::int64_t hum) {
  return {{"temperature", Value::Float(temp)}, {"humidity", Value::Int(hum)}};
}

// A card is shown on an empty page unless a test passes its own page, which matters only to cards
// that read the page's devices.
dash::CardView view_of(const char* json, const Store& store, const Page& page = Page::make("a", "A")) {
  return dash::card_view(card(json), page, store, kNow);
}

TEST(DashView, ValueCardShowsItsPointAndTheRest) {
  const Store store = store_of({
      {.id = 1, .metrics = climate(25.5, 80)},
      {.id = 2, .metrics = climate(40, 80), .thresholds = {{"temperature", {std::nullopt, 35.0}}}},
      {.id = 3, .online = false, .last_seen = static_cast<std::int64_t>(kNow) - 120},
      {.id = 4, .seen = false},
      {.id = 5, .last_seen = static_cast<std::int64_t>(kNow) - 600, .metrics = climate(20, 60)},
      {.id = 6, .kind = Kind::Camera},
  });

  // Medium comes from "s":2. The main number is split into a whole part and a comma decimal, "25"
  // and ",5". The unshown humidity goes to the sub-line, and the sparkline is on by default.
  auto v = view_of(R"({"k":"value","d":[1],"s":2})", store);
  EXPECT_EQ(v.title, "TB1");
  EXPECT_EQ(v.size, CardSize::Medium);
  EXPECT_EQ(v.state, CardState::Ready);
  EXPECT_FALSE(v.alarm);
  EXPECT_EQ(v.sub, (Graded{"80" + kNn + "%", Level::Normal}));
  const auto* body = std::get_if<Body::Value>(&v.body.content);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->parts, std::make_pair(std::string("25"), std::string(",5")));
  EXPECT_EQ(body->key, "temperature");
  EXPECT_EQ(body->unit, "°C");
  EXPECT_EQ(body->device, 1);
  EXPECT_TRUE(body->spark);
  EXPECT_EQ(body->second, std::nullopt);

  // Both points shown: nothing left for the sub-line while the data is fresh.
  v = view_of(R"({"k":"value","d":[1],"m":"both","sp":false})", store);
  body = std::get_if<Body::Value>(&v.body.content);
  ASSERT_NE(body, nullptr);
  EXPECT_FALSE(body->spark);
  EXPECT_EQ(body->second, (dash::Second{std::make_pair(std::string("80"), std::string()), "humidity", "%"}));
  EXPECT_EQ(v.sub, std::nullopt);

  // Device 5 was last seen 600 seconds ago, so its sub-line adds "10 phút trước" after the other
  // metric. Device 1, seen ten seconds ago, shows no age.
  v = view_of(R"({"k":"value","d":[5],"m":"hum"})", store);
  EXPECT_EQ(std::get<Body::Value>(v.body.content).key, "humidity");
  EXPECT_EQ(v.sub, (Graded{"20,0" + kNn + "°C · 10 phút trước", Level::Normal}));

  // Device 2 reads 40 against a maximum of 35, which raises the alarm and grades the sub-line as a
  // warning.
  v = view_of(R"({"k":"value","d":[2]})", store);
  EXPECT_TRUE(v.alarm);
  ASSERT_TRUE(v.sub.has_value());
  EXPECT_EQ(v.sub->level, Level::Warning);

  // An offline device shows the fault text with its age, 120 seconds giving 2 minutes. A device
  // never seen waits and has no sub-line.
  v = view_of(R"({"k":"value","d":[3]})", store);
  EXPECT_EQ(v.state, CardState::Offline);
  EXPECT_EQ(v.sub, (Graded{"Mất kết nối · 2 phút trước", Level::Fault}));

  v = view_of(R"({"k":"value","d":[4]})", store);
  EXPECT_EQ(v.state, CardState::Waiting);
  EXPECT_EQ(v.sub, std::nullopt);

  // A kind without a number point to show: the name alone.
  v = view_of(R"({"k":"value","d":[6]})", store);
  EXPECT_EQ(v.title, "TB6");
  EXPECT_TRUE(std::holds_alternative<Body::Plain>(v.body.content));
  EXPECT_EQ(v.state, CardState::Ready);
}

TEST(DashView, TitlesCaptionsAndCardsThatCannotShow) {
  const Store store = store_of({{.id = 1, .metrics = climate(25, 80)}});
  struct Case {
    const char* json;
    std::string title;
    CardState state;
  };
  // A custom name is trimmed, and a blank one falls back to the device's name. A missing device,
  // or no device at all, makes the card Gone, as does a chart whose devices are all missing. An
  // unknown kind is TooNew. A title shows its text and ignores "n", and shows nothing without
  // text.
  const Case cases[] = {
      {R"({"k":"value","d":[1],"n":"  Bể nước "})", "Bể nước", CardState::Ready},
      {R"({"k":"value","d":[1],"n":"   "})", "TB1", CardState::Ready},
      {R"({"k":"value","d":[9],"n":"Bể"})", "Thiết bị không còn", CardState::Gone},
      {R"({"k":"camera","n":"Bể"})", "Thiết bị không còn", CardState::Gone},
      {R"({"k":"amp","d":[9]})", "Thiết bị không còn", CardState::Gone},
      {R"({"k":"chart","d":[8,9]})", "Thiết bị không còn", CardState::Gone},
      {R"({"k":"gauge","d":[1],"n":"Bể"})", "Thẻ cần bản app mới hơn", CardState::TooNew},
      {R"({"k":"title","t":"Chuồng A","n":"x"})", "Chuồng A", CardState::Ready},
      {R"({"k":"title"})", "", CardState::Ready},
      {R"({"k":"count","n":"Tất cả"})", "Tất cả", CardState::Ready},
  };
  for (const Case& c : cases) {
    const auto v = view_of(c.json, store);
    EXPECT_EQ(v.title, c.title) << c.json;
    EXPECT_EQ(v.state, c.state) << c.json;
  }
}

TEST(DashView, ChartCardSeriesAndLimits) {
  const Store store = store_of({
      {.id = 1, .thresholds = {{"temperature", {10.0005, 35.0}}}},
      {.id = 2, .seen = false, .thresholds = {{"humidity", {std::nullopt, 90.0}}}},
      {.id = 3, .kind = Kind::Camera},
  });
  // Device 9 is missing, so it is counted in the sub-line and has no series. With "ln" set, the
  // limits come out in thousandths, rounded: 10.0005 gives 10001 and 35 gives 35000.
  auto v = view_of(R"({"k":"chart","d":[1,9],"ln":true,"r":"7d"})", store);
  EXPECT_EQ(v.title, "Nhiệt độ 7 ngày qua");
  EXPECT_EQ(v.sub, (Graded{"1 thiết bị không còn", Level::Normal}));
  EXPECT_EQ(v.state, CardState::Ready);
  auto body = std::get<Body::Chart>(v.body.content);
  EXPECT_EQ(body.range, dash::RangeWord::D7);
  ASSERT_EQ(body.series.size(), 1u);
  EXPECT_EQ(body.series[0], (dash::Series{"TB1", {10001, 35000}, "temperature", "°C", 1}));

  // The title names the metric and range. The series follow the card's device order, and without
  // "ln" they carry no limits.
  v = view_of(R"({"k":"chart","d":[2,1],"m":"hum"})", store);
  EXPECT_EQ(v.title, "Độ ẩm 24 giờ qua");
  body = std::get<Body::Chart>(v.body.content);
  ASSERT_EQ(body.series.size(), 2u);
  EXPECT_TRUE(body.series[0].limits.empty());  // limits only when asked for
  EXPECT_EQ(body.series[1].key, "humidity");

  // A chart whose only device has not been seen yet waits.
  v = view_of(R"({"k":"chart","d":[2]})", store);
  EXPECT_EQ(v.state, CardState::Waiting);
  // A device without a chartable point gives no series and no point label.
  v = view_of(R"({"k":"chart","d":[3]})", store);
  EXPECT_EQ(v.title, "24 giờ qua");
  EXPECT_TRUE(std::get<Body::Chart>(v.body.content).series.empty());
}

TEST(DashView, CameraSwitchAndAmpCards) {
  Metrics amp_metrics = {{"ch1_play", Value::Bool(true)}, {"ch1l_state", Value::Text("NO_CURRENT")}};
  const Store store = store_of({
      {.id = 1, .kind = Kind::Camera},
      {.id = 2, .kind = Kind::Switch, .metrics = {{"relay", Value::Bool(true)}}},
      {.id = 3, .kind = Kind::Switch, .online = false, .last_seen = std::nullopt},
      {.id = 4, .kind = Kind::Amp, .metrics = amp_metrics},
      {.id = 5, .kind = Kind::Amp, .last_seen = static_cast<std::int64_t>(kNow) - 400},
      {.id = 6, .kind = Kind::Amp, .seen = false},
  });
  // A camera body carries its device and live flag, and its sub-line is the place name.
  auto v = view_of(R"({"k":"camera","d":[1],"lv":true})", store);
  EXPECT_EQ(v.body.content, (Body{Body::Camera{1, true}}.content));
  EXPECT_EQ(v.sub, (Graded{"Nhà yến", Level::Normal}));

  v = view_of(R"({"k":"switch","d":[2]})", store);
  EXPECT_EQ(v.body.content, (Body{Body::Switch{2, true}}.content));
  // An offline switch has no known relay state. With no last-seen time there is no age to add.
  v = view_of(R"({"k":"switch","d":[3]})", store);
  EXPECT_EQ(v.body.content, (Body{Body::Switch{3, std::nullopt}}.content));
  EXPECT_EQ(v.state, CardState::Offline);
  EXPECT_EQ(v.sub, (Graded{"Mất kết nối", Level::Fault}));

  // A channel state of NO_CURRENT raises the alarm at fault level and appears as code 3. Channel
  // 2, which reports nothing while online, is not playing.
  v = view_of(R"({"k":"amp","d":[4]})", store);
  EXPECT_TRUE(v.alarm);
  ASSERT_TRUE(v.sub.has_value());
  EXPECT_EQ(v.sub->level, Level::Fault);
  const auto& chans = std::get<Body::Amp>(v.body.content).chans;
  EXPECT_EQ(chans[0].playing, true);
  EXPECT_EQ(chans[0].left, 3);
  EXPECT_EQ(chans[1].playing, false);

  // Last seen 400 seconds ago shows as 6 minutes, rounded down. A device never seen waits, and its
  // channels' playing state is unknown.
  v = view_of(R"({"k":"amp","d":[5]})", store);
  EXPECT_EQ(v.sub, (Graded{"6 phút trước", Level::Normal}));
  v = view_of(R"({"k":"amp","d":[6]})", store);
  EXPECT_EQ(v.state, CardState::Waiting);
  EXPECT_EQ(std::get<Body::Amp>(v.body.content).chans[0].playing, std::nullopt);
  // An amp card naming another kind shows the name alone.
  v = view_of(R"({"k":"amp","d":[1]})", store);
  EXPECT_TRUE(std::holds_alternative<Body::Plain>(v.body.content));
}

TEST(DashView, AlertAndCountCardsOverTheirScope) {
  // The page's cards mention devices 3, 1 and 2, so the default scope covers those three. Device 4
  // is on no card of this page.
  const Store store = store_of({
      {.id = 1, .metrics = climate(40, 50), .thresholds = {{"temperature", {std::nullopt, 35.0}}}},
      {.id = 2, .online = false, .last_seen = static_cast<std::int64_t>(kNow) - 7200},
      {.id = 3, .metrics = climate(20, 50)},
      {.id = 4, .seen = false},
  });
  Page page = Page::make("a", "A");
  page.cards = {card(R"({"k":"value","d":[3]})"), card(R"({"k":"chart","d":[1,2]})")};

  // Offline device 2 and device 1, which is over its maximum, are listed, with the fault before
  // the warning. The healthy device 3 is not listed.
  auto v = dash::card_view(card(R"({"k":"alert"})"), page, store, kNow);
  EXPECT_EQ(v.title, "Cảnh báo trên trang này");
  EXPECT_TRUE(v.alarm);
  const auto& items = std::get<Body::Alerts>(v.body.content).items;
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], (dash::AlertItem{"TB2", "Mất kết nối · 2 giờ trước", 2, Level::Fault}));
  EXPECT_EQ(items[1].device, 1);
  EXPECT_EQ(items[1].level, Level::Warning);

  // Over every device the counts are 3 and 1. Device 1 with its warning and device 4, never seen,
  // fall in the first count, and offline device 2 in the second.
  v = dash::card_view(card(R"({"k":"count","sc":"all"})"), page, store, kNow);
  EXPECT_EQ(v.title, "Mọi thiết bị");
  EXPECT_EQ(v.body.content, (Body{Body::Count{3, 1}}.content));

  // No device on the page: nothing to do.
  v = dash::card_view(card(R"({"k":"alert"})"), Page::make("b", "B"), store, kNow);
  EXPECT_EQ(v.sub, (Graded{"Không có việc cần xử lý", Level::Normal}));
  EXPECT_EQ(v.state, CardState::Ready);

  // None of the devices seen yet: waiting, and all of them count as running.
  Page unseen = Page::make("c", "C");
  unseen.cards = {card(R"({"k":"value","d":[4]})")};
  v = dash::card_view(card(R"({"k":"count"})"), unseen, store, kNow);
  EXPECT_EQ(v.state, CardState::Waiting);
  EXPECT_EQ(v.body.content, (Body{Body::Count{1, 0}}.content));
  v = dash::card_view(card(R"({"k":"alert","sc":"zone"})"), unseen, store, kNow);
  EXPECT_EQ(v.state, CardState::Waiting);
  EXPECT_EQ(v.sub, std::nullopt);
}

TEST(DashView, HistoriesAPageNeeds) {
  // Device 3 is a camera, so a chart asks no history for it.
  const Store store = store_of({{.id = 1}, {.id = 2}, {.id = 3, .kind = Kind::Camera}});
  Page page = Page::make("a", "A");
  // One request is made per device, metric and range. A card without a sparkline asks nothing.
  // Missing devices and cameras are skipped, and the unknown range "1y" is read as 24 hours, which
  // is already asked for device 1.
  page.cards = {
      card(R"({"k":"value","d":[1]})"),
      card(R"({"k":"value","d":[1],"n":"again"})"),  // same history, asked once
      card(R"({"k":"value","d":[2],"sp":false})"),   // no sparkline, no history
      card(R"({"k":"chart","d":[9,3,2],"r":"6h","m":"hum"})"),
      card(R"({"k":"chart","d":[1],"r":"1y"})"),     // unknown range: 24h, already asked
      card(R"({"k":"camera","d":[3]})"),
  };
  EXPECT_EQ(dash::history_wanted(page, store.devices()),
            (std::vector<dash::HistoryWant>{{1, "temperature", dash::RangeWord::H24},
                                            {2, "humidity", dash::RangeWord::H6}}));
}

TEST(DashView, OnlyTwoLiveCamerasPlay) {
  Page page = Page::make("a", "A");
  // Only camera cards with "lv" set count, and just the first two play. The third is over the
  // limit. Other cards, and an index past the end, are still.
  page.cards = {card(R"({"k":"camera","d":[1],"lv":true})"), card(R"({"k":"value","d":[1],"lv":true})"),
                card(R"({"k":"camera","d":[1]})"),           card(R"({"k":"camera","d":[2],"lv":true})"),
                card(R"({"k":"camera","d":[3],"lv":true})")};
  const dash::LiveMode want[] = {dash::LiveMode::Live, dash::LiveMode::Still, dash::LiveMode::Still,
                                 dash::LiveMode::Live, dash::LiveMode::OverLimit, dash::LiveMode::Still};
  for (std::size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(dash::live_mode(page, i), want[i]) << i;
}

// ---- Charts ----

TEST(DashChart, AxisLabels) {
  struct Case {
    double x;
    const char* unit;
    std::string want;
  };
  // The unit "°C" is shortened to "°", and "%" is attached directly. Other units follow a narrow
  // no-break space. Negatives use the minus sign, and NaN becomes the dash.
  const Case cases[] = {
      {20, "°C", "20°"},  {55.5, "%", "55,5%"}, {3, "mA", "3" + kNn + "mA"},
      {-1, "", "−1"},     {kNaN, "%", "—%"},
  };
  for (const Case& c : cases) EXPECT_EQ(dash::axis_label(c.x, c.unit), c.want) << c.unit;
}

TEST(DashChart, LinesWithinTheWindow) {
  // The chart area is 100 wide and 50 high. On the 24-hour range, x = (t - (now - 86400)) / 86400
  // · 100.
  const dash::ChartBox box{100, 50, 0, 0, 0, 0};
  const double day = 86400;
  using Points = std::vector<halmo_client::chart::Sample>;

  // Points only older than the window: one empty list per series, no labels.
  const std::vector<Points> old = {{{kNow - day - 10, 20}, {kNow - day - 5, 21}}, {}};
  const double limits[] = {30};
  // Points older than the window leave each series with an empty run list and no axis labels. A
  // NaN "now" places no point at all.
  auto got = dash::chart_lines(old, limits, "°C", kNow, dash::RangeWord::H24, box);
  EXPECT_EQ(got, (dash::ChartLines{{{}, {}}, {}, std::nullopt, std::nullopt}));
  got = dash::chart_lines(std::vector<Points>{{{kNow - 10, 20}}}, {}, "°C", kNaN, dash::RangeWord::H24, box);
  EXPECT_EQ(got, (dash::ChartLines{{{}}, {}, std::nullopt, std::nullopt}));

  // Values all 20.4: the axis runs from 20 to 21; points an hour apart up
  // to the end of the window form one run on the 24h range.
  const std::vector<Points> flat = {{{kNow - 7200, 20.4}, {kNow - 3600, 20.4}, {kNow, 20.4}, {kNaN, 1}}};
  got = dash::chart_lines(flat, {}, "°C", kNow, dash::Range::parse("1y"), box);
  EXPECT_EQ(got.lines, (std::vector<std::vector<std::string>>{{"91.7,30 95.8,30 100,30"}}));
  EXPECT_EQ(got.top, std::make_pair(0.0, std::string("21°")));
  EXPECT_EQ(got.bottom, std::make_pair(50.0, std::string("20°")));

  // A threshold of 30 raises the top and is marked where it lies.
  const double high[] = {30, kNaN};
  got = dash::chart_lines(flat, high, "%", kNow, dash::RangeWord::H24, box);
  EXPECT_EQ(got.top, std::make_pair(0.0, std::string("30%")));
  EXPECT_EQ(got.marks, (std::vector<std::pair<double, std::string>>{{0.0, "30%"}}));
  EXPECT_EQ(got.lines, (std::vector<std::vector<std::string>>{{"91.7,48 95.8,48 100,48"}}));

  // Points an hour apart: one run on 24h; on 6h each is alone and dropped.
  const std::vector<Points> hourly = {{{kNow - 7200, 20}, {kNow - 3600, 21}, {kNow, 22}}};
  got = dash::chart_lines(hourly, {}, "", kNow, dash::RangeWord::H24, box);
  ASSERT_EQ(got.lines.size(), 1u);
  EXPECT_EQ(got.lines[0].size(), 1u);
  got = dash::chart_lines(hourly, {}, "", kNow, dash::RangeWord::H6, box);
  EXPECT_EQ(got.lines, (std::vector<std::vector<std::string>>{{}}));
  EXPECT_TRUE(got.top.has_value());

  // Coordinates: one decimal, ".0" dropped, the sign of a rounded -0.04 kept.
  const dash::ChartBox shifted{100.04, 12, -0.04, 0, 0, 0};
  got = dash::chart_lines(std::vector<Points>{{{kNow - day, 5}, {kNow - day + 1800, 6}}}, {}, "", kNow,
                          dash::RangeWord::H24, shifted);
  EXPECT_EQ(got.lines, (std::vector<std::vector<std::string>>{{"-0,12 2,0"}}));
}

TEST(DashChart, ExtremeValuesStayFinite) {
  const dash::ChartBox box{100, 50, 0, 0, 0, 0};
  // The span between the two values exceeds the largest double, so scaling must avoid an infinite
  // difference.
  const std::vector<std::vector<halmo_client::chart::Sample>> wide = {
      {{kNow - 3600, -1e308}, {kNow, 1e308}}};
  const auto got = dash::chart_lines(wide, {}, "", kNow, dash::RangeWord::H24, box);
  ASSERT_EQ(got.lines[0].size(), 1u);
  EXPECT_EQ(got.lines[0][0].find("nan"), std::string::npos) << got.lines[0][0];
  EXPECT_EQ(got.lines[0][0].find("inf"), std::string::npos) << got.lines[0][0];
}

TEST(DashChart, TheAxisKeepsARangeAtEveryMagnitude) {
  constexpr double kMax = std::numeric_limits<double>::max();
  const dash::ChartBox box{100, 50, 0, 0, 0, 0};
  using Points = std::vector<halmo_client::chart::Sample>;
  const auto flat = [](double v) { return std::vector<Points>{{{kNow - 7200, v}, {kNow - 3600, v}}}; };
  struct Case {
    const char* what;
    std::vector<Points> series;
    std::vector<double> thresholds;
  };
  // Every case must give an axis with distinct, finite labels and finite marks. A flat series
  // needs a non-empty span even where the spacing between adjacent doubles exceeds 1, as it does
  // above 2^53.
  const Case cases[] = {
      {"flat 1e16", flat(1e16), {}},
      {"flat 2e16", flat(2e16), {}},
      {"flat 1e17", flat(1e17), {}},
      {"flat 1e300", flat(1e300), {}},
      {"flat 1e308", flat(1e308), {}},
      {"flat -1e308", flat(-1e308), {}},
      {"flat largest", flat(kMax), {}},
      {"flat lowest", flat(-kMax), {}},
      {"a threshold of 1e17 over small values", flat(1), {1e17}},
      {"lowest beside largest", {{{kNow - 7200, -kMax}, {kNow - 3600, kMax}}}, {-kMax, kMax}},
      // two values of 1e308 in one bucket average to 1e308, not beyond it
      {"1e308 twice in a bucket", {{{kNow - 7200, 1e308}, {kNow - 7100, 1e308}, {kNow - 3600, 1}}}, {}},
  };
  for (const Case& c : cases) {
    const auto got = dash::chart_lines(c.series, c.thresholds, "", kNow, dash::RangeWord::H24, box);
    for (const auto& line : got.lines[0]) {
      EXPECT_EQ(line.find("nan"), std::string::npos) << c.what << ": " << line;
      EXPECT_EQ(line.find("inf"), std::string::npos) << c.what << ": " << line;
    }
    for (const auto& [y, label] : got.marks) EXPECT_TRUE(std::isfinite(y)) << c.what << ": mark " << label;
    ASSERT_TRUE(got.top && got.bottom) << c.what;
    EXPECT_NE(got.top->second, got.bottom->second) << c.what;
    EXPECT_NE(got.top->second, halmo_client::fmt::kDash) << c.what;
    EXPECT_NE(got.bottom->second, halmo_client::fmt::kDash) << c.what;
  }
  // Beyond 2^53 the unit above the value is one of its last places.
  const auto got = dash::chart_lines(flat(1e17), {}, "", kNow, dash::RangeWord::H24, box);
  // At 1e17 neighbouring doubles are 16 apart, so the top label is the next double above the value
  // and the flat points sit at the bottom, 50.
  EXPECT_EQ(got.lines, (std::vector<std::vector<std::string>>{{"91.7,50 95.8,50"}}));
  EXPECT_EQ(got.top, std::make_pair(0.0, std::string("100000000000000016")));
  EXPECT_EQ(got.bottom, std::make_pair(50.0, std::string("100000000000000000")));
}

TEST(DashChart, BoxesNearTheLargestDoubleKeepFiniteCoordinates) {
  using Points = std::vector<halmo_client::chart::Sample>;
  const std::vector<Points> flat = {{{kNow - 3600, 20.4}, {kNow, 20.4}}};
  // Even when the width is the largest double, the coordinates must stay finite and the newest
  // point must sit exactly at the box's right edge.
  for (const double width : {100.0, 1e304, 1e308, std::numeric_limits<double>::max()}) {
    const dash::ChartBox box{width, 50, 0, 0, 0, 0};
    const auto got = dash::chart_lines(flat, {}, "", kNow, dash::RangeWord::H24, box);
    ASSERT_EQ(got.lines[0].size(), 1u) << width;
    const std::string& line = got.lines[0][0];
    const std::string tail = line.substr(line.size() - std::min<std::size_t>(line.size(), 40));
    EXPECT_EQ(line.find("inf"), std::string::npos) << width << ": ..." << tail;
    // The newest point sits at the right edge of the box.
    const std::string right_edge = " " + halmo_proto::number::fixed(width, 0) + ",30";
    EXPECT_TRUE(line.size() >= right_edge.size() && line.compare(line.size() - right_edge.size(), right_edge.size(), right_edge) == 0)
        << width << ": ..." << tail;
  }
}

TEST(DashChart, HourSeriesTakesTheMiddleOfEachHour) {
  // Each hour gives one sample at its start plus 1800 seconds, taking the second field. The hour
  // whose last field is 0, the NaN time and the infinite value are all dropped.
  const api::HourPoint hours[] = {{3600, 20, 19, 21, 4}, {7200, 21, 20, 22, 0}, {kNaN, 1, 1, 1, 1},
                                  {10800, kInf, 1, 1, 1},  {14400, -3, -4, -2, 1}};
  EXPECT_EQ(dash::hour_series(hours),
            (std::vector<halmo_client::chart::Sample>{{5400, 20}, {16200, -3}}));
}

// ---- Amplifier cards ----

TEST(DashAmp, ChannelsFromTheDeviceState) {
  // Volumes are rounded and held at 100, so 79.5 gives 80 and 140 gives 100. Schedule slot 2
  // appears as 1. The speaker states come out as codes: OK 0, NOT_PLAYING 1, DISTORTED 2,
  // NO_CURRENT 3.
  const Store store = store_of({{.id = 1,
                                 .kind = Kind::Amp,
                                 .metrics = {{"ch1_play", Value::Bool(true)},
                                             {"ch1_file", Value::Text("goi.mp3")},
                                             {"ch1_vol", Value::Float(79.5)},
                                             {"ch1_sched_slot", Value::Int(2)},
                                             {"ch1l_state", Value::Text("OK")},
                                             {"ch1r_state", Value::Text("NOT_PLAYING")},
                                             {"ch2_vol", Value::Int(140)},
                                             {"ch2l_state", Value::Text("DISTORTED")},
                                             {"ch2r_state", Value::Text("NO_CURRENT")}}}});
  const auto& d = *store.device(1);
  const auto chans = dash::amp_chans(d, true);
  EXPECT_EQ(chans[0], (dash::AmpChan{1, 1, "goi.mp3", 80, 0, 1, true}));
  EXPECT_EQ(chans[1], (dash::AmpChan{2, std::nullopt, std::nullopt, 100, 2, 3, false}));
  // When offline, both speakers read 1 and playing is unknown.
  const auto offline = dash::amp_chans(d, false);
  EXPECT_EQ(offline[1], (dash::AmpChan{2, std::nullopt, std::nullopt, 100, 1, 1, std::nullopt}));

  EXPECT_EQ(dash::amp_chan_title(2), "Kênh 2");
  EXPECT_EQ(dash::amp_chan_volume(chans[0]), "Âm lượng 80" + kNn + "%");
  EXPECT_EQ(dash::amp_chan_volume(dash::AmpChan{}), std::nullopt);
  // The status passed in is lower-cased into the sentence, and each speaker's code becomes a word.
  // With the dash status, only the channel title remains.
  EXPECT_EQ(dash::amp_chan_spoken(chans[1], "Đang Nghỉ"), "Kênh 2: đang nghỉ, loa trái lỗi, loa phải lỗi");
  EXPECT_EQ(dash::amp_chan_spoken(chans[0], "Đang phát"), "Kênh 1: đang phát, loa trái bình thường, loa phải không phát");
  EXPECT_EQ(dash::amp_chan_spoken(offline[1], "—"), "Kênh 2");
}

TEST(DashAmp, ChannelLineWithAndWithoutADayPlan) {
  // The plan uses UTC. Its one slot runs from minute 360 to minute 480, 06:00 to 08:00, and it is
  // on for channel 1 only.
  halmo_proto::amp::AmpSched sched;
  sched.tz_min = 0;
  sched.on = {true, false};
  sched.slots.push_back({1, 360, 480, "a.mp3", 50});
  const auto* plan = &sched;
  struct Case {
    dash::AmpChan chan;
    const halmo_proto::amp::AmpSched* plan;
    double now;
    std::string want;
  };
  // An unknown playing state shows the dash. An empty file name gets its own text. A channel
  // playing slot 0 adds when it stops, and a channel resting on an active plan adds when it plays
  // again. A NaN or huge time counts as second 0 of the day. A slot index no plan has gives the
  // plain playing line.
  const Case cases[] = {
      {{1, std::nullopt, "x.mp3", 50, 0, 0, std::nullopt}, nullptr, 0, "—"},
      {{1, std::nullopt, "x.mp3", 50, 0, 0, true}, nullptr, 0, "Đang phát x.mp3"},
      {{1, std::nullopt, "", 50, 0, 0, true}, nullptr, 0, "Đang phát âm thử"},
      {{1, std::nullopt, std::nullopt, 50, 0, 0, false}, nullptr, 0, "Đang nghỉ"},
      {{1, 0, "a.mp3", 50, 0, 0, true}, plan, 0, "Đang phát a.mp3 · tới 08:00"},
      // Whole seconds of a time that is not a number: midnight of day one.
      {{1, std::nullopt, std::nullopt, 50, 0, 0, false}, plan, kNaN, "Đang nghỉ theo lịch · phát lại lúc 06:00"},
      {{1, std::nullopt, std::nullopt, 50, 0, 0, false}, plan, 1e300, "Đang nghỉ theo lịch · phát lại lúc 06:00"},
      // The plan is off for channel 2: the channel's own line.
      {{2, std::nullopt, std::nullopt, 50, 0, 0, false}, plan, 0, "Đang nghỉ"},
      {{1, std::numeric_limits<std::uint64_t>::max(), "a.mp3", 50, 0, 0, true}, plan, 0, "Đang phát a.mp3"},
  };
  for (const Case& c : cases) EXPECT_EQ(dash::amp_chan_line(c.chan, c.plan, c.now), c.want) << c.now;
}

}  // namespace
