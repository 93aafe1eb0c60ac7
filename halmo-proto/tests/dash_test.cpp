/*
 * Tests the dashboard protocol in three groups. The first is word parsing for card kinds, ranges,
 * scopes and metrics. The second is JSON reading and writing for cards, pages and whole
 * dashboards. The third is the validators that report the first fault as a message. The helpers
 * build pages and cards directly, so validation can be driven without going through JSON.
 * Round-trip cases compare the written text byte for byte against the input, so they pin both key
 * order and which defaults are left out.
 */
#include "halmo_proto/dash.hpp"

#include <gtest/gtest.h>

#include <string>

#include "halmo_test/text.hpp"

namespace {

using namespace halmo_proto::dash;

// Builds a page through Page::make and then replaces its card list, so tests can set cards without
// parsing JSON.
Page page_of(std::string id, std::string name, std::vector<Card> cards = {}) {
  Page p = Page::make(std::move(id), std::move(name));
  p.cards = std::move(cards);
  return p;
}

// Builds a card from a kind word and device ids. A word that is not a card word is kept as text by
// CardKind::parse, which lets tests use unrecognised kinds.
Card card_of(std::string_view kind, std::vector<std::int64_t> devices = {}) {
  Card c;
  c.kind = CardKind::parse(kind);
  c.devices = std::move(devices);
  return c;
}

using halmo_test::repeat;

// Reduces validate_pages to one string: the first fault's message, or "ok" when no error is
// returned. This lets expected outcomes fit in one table column.
std::string first_fault(const std::vector<Page>& pages) {
  auto e = validate_pages(pages);
  return e ? e->message() : "ok";
}

TEST(DashWords, KnownWordsAndOthersKeptAsText) {
  EXPECT_EQ(CardKind::parse("amp"), CardKindWord::Amp);
  EXPECT_EQ(CardKind::parse("title"), CardKindWord::Title);
  // "map" is no card word: it stays text, as does the empty word.
  EXPECT_FALSE(CardKind::parse("map").member());
  EXPECT_EQ(CardKind::parse("map").text(), "map");
  EXPECT_EQ(CardKind::parse("").text(), "");
  // Matching is case-sensitive, so the capitalised word stays text.
  EXPECT_FALSE(CardKind::parse("Amp").member());
  EXPECT_EQ(Range::parse("7d"), RangeWord::D7);
  EXPECT_EQ(Scope::parse("all"), ScopeWord::All);
  EXPECT_EQ(Metric::parse("both"), MetricWord::Both);
  EXPECT_EQ(Metric::parse("co2").text(), "co2");
}

// Each input must come back unchanged. The writer keeps k, d, s first and the other known keys in
// the order shown. Unknown keys such as "zz" and "aa" follow with their nested values, and
// unrecognised kind or metric words are kept.
TEST(DashCard, RoundTripKeepsOrderUnknownWordsAndKeys) {
  const char* cases[] = {
      R"({"k":"chart","d":[5,6],"s":3,"t":"Nhiệt","n":"Kho","m":"temp","sp":false,"r":"24h","ln":true,"lv":false,"cf":true,"sc":"page"})",
      R"({"k":"gauge","s":0,"m":"co2","r":"1y","sc":"room"})",
      R"({"k":"amp","d":[9],"s":2,"zz":{"a":[1,2.5]},"aa":null})",
      R"({"k":"","s":1})",
  };
  for (const char* text : cases) {
    auto card = Card::parse(text);
    ASSERT_TRUE(card) << text;
    EXPECT_EQ(card->to_json(), text);
  }
}

// Known keys are not written in input order: "k" comes first. The default size 1 is written even
// though it was absent. An empty device list and a null text are left out.
TEST(DashCard, WritesDefaultsAndLeavesOutEmptyDevices) {
  auto card = Card::parse(R"({"sc":"all","k":"alert","d":[],"t":null})");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->to_json(), R"({"k":"alert","s":1,"sc":"all"})");
}

// The size number read is kept for writing while it still maps to the card's size class. So "900"
// reads as Large and writes 900.
TEST(DashCard, SizeNumberKeptWhileItStillFits) {
  struct Case {
    const char* s;
    CardSize size;
  };
  const Case cases[] = {{"0", CardSize::Small},  {"1", CardSize::Small},  {"2", CardSize::Medium},
                        {"3", CardSize::Medium}, {"4", CardSize::Large},  {"900", CardSize::Large}};
  for (const auto& c : cases) {
    auto card = Card::parse(std::string(R"({"k":"value","d":[1],"s":)") + c.s + "}");
    ASSERT_TRUE(card) << c.s;
    EXPECT_EQ(card->size, c.size) << c.s;
    EXPECT_EQ(card->size_to_write(), std::stoull(c.s)) << c.s;
  }
  // The number read here is 3, which maps to Medium.
  auto card = Card::parse(R"({"k":"value","s":3})");
  ASSERT_TRUE(card);
  // Once the class changes, the stored 3 no longer fits Large, so 4 is written. Small gives 1, and
  // setting Medium again writes 3.
  card->size = CardSize::Large;
  EXPECT_EQ(card->size_to_write(), 4u);
  card->size = CardSize::Small;
  EXPECT_EQ(card->size_to_write(), 1u);
  card->size = CardSize::Medium;
  EXPECT_EQ(card->size_to_write(), 3u);
}

// Each text must be refused. The cases are a missing or non-string kind, a float device id,
// non-array devices, a negative or float size, and wrong types for text, flag and range. A
// repeated key and a top-level array are refused too.
TEST(DashCard, RefusesMissingKindAndWrongTypes) {
  const char* cases[] = {
      R"({"d":[1]})",
      R"({"k":5})",
      R"({"k":"value","d":[1.0]})",
      R"({"k":"value","d":"1"})",
      R"({"k":"value","s":-1})",
      R"({"k":"value","s":2.0})",
      R"({"k":"value","t":5})",
      R"({"k":"value","sp":"yes"})",
      R"({"k":"value","r":6})",
      R"({"k":"value","k":"chart"})",
      R"([])",
  };
  for (const char* text : cases) EXPECT_FALSE(Card::parse(text)) << text;
}

// Two sizes in the same class still make cards unequal when their numbers differ. An extra unknown
// key also breaks equality, while a card equals its own re-parse.
TEST(DashCard, EqualityCoversSizeNumberAndExtraKeys) {
  auto a = Card::parse(R"({"k":"value","d":[1],"s":2})");
  auto b = Card::parse(R"({"k":"value","d":[1],"s":3})");
  auto c = Card::parse(R"({"k":"value","d":[1],"s":2,"x":1})");
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->size, b->size);
  EXPECT_NE(*a, *b);
  EXPECT_NE(*a, *c);
  EXPECT_EQ(*a, *Card::parse(a->to_json()));
}

// Page keys are written as id, name, cards, and unknown keys such as icon and pos follow in their
// input order. A page without cards writes an empty array. A missing name, or a card without a
// kind, refuses the whole page.
TEST(DashPage, RoundTripCarriesUnknownKeysAfterCards) {
  auto page = Page::parse(R"({"icon":"nha","name":"Nhà","cards":[{"k":"title","t":"A","s":4}],"id":"p1","pos":2})");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->to_json(), R"({"id":"p1","name":"Nhà","cards":[{"k":"title","s":4,"t":"A"}],"icon":"nha","pos":2})");
  EXPECT_EQ(Page::parse(R"({"id":"p","name":"n"})")->to_json(), R"({"id":"p","name":"n","cards":[]})");
  EXPECT_FALSE(Page::parse(R"({"id":"p"})"));
  EXPECT_FALSE(Page::parse(R"({"id":"p","name":"n","cards":[{"d":[1]}]})"));
}

// Unknown top-level dashboard keys are dropped rather than carried. "ver" accepts the full
// unsigned 64-bit range and refuses negatives, and "pages" must be an array.
TEST(DashBoard, DefaultsAndIgnoredKeys) {
  auto d = Dashboard::parse(R"({"other":1})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->to_json(), R"({"ver":0,"pages":[]})");
  d = Dashboard::parse(R"({"pages":[{"id":"a","name":"A"}],"ver":18446744073709551615})");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->to_json(), R"({"ver":18446744073709551615,"pages":[{"id":"a","name":"A","cards":[]}]})");
  EXPECT_FALSE(Dashboard::parse(R"({"ver":-1})"));
  EXPECT_FALSE(Dashboard::parse(R"({"pages":{}})"));
}

// A key that has a default when absent is still typed: null is no array,
// number or flag. Only the optional keys read null as absent.
TEST(DashNull, RefusedWhereAKeyHasADefaultAbsentWhereItIsOptional) {
  const char* refused[] = {
      R"({"ver":null})",
      R"({"pages":null})",
      R"({"pages":[{"id":"a","name":"A","cards":null}]})",
      R"({"pages":[{"id":"a","name":"A","cards":[{"k":"value","d":null}]}]})",
      R"({"pages":[{"id":"a","name":"A","cards":[{"k":"value","s":null}]}]})",
  };
  for (const char* text : refused) EXPECT_FALSE(Dashboard::parse(text)) << text;
  // Every optional card key given as null reads as absent, so only the kind and the default size
  // are written back.
  auto card = Card::parse(R"({"k":"chart","t":null,"n":null,"m":null,"sp":null,"r":null,"ln":null,"lv":null,"cf":null,"sc":null})");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->to_json(), R"({"k":"chart","s":1})");
}

TEST(DashValidate, PageFaults) {
  std::vector<Page> twelve;
  // Twelve pages is the limit: they pass, a thirteenth is refused, and an empty list passes.
  for (int i = 0; i < 12; ++i) twelve.push_back(page_of("p" + std::to_string(i), "Trang"));
  EXPECT_EQ(first_fault(twelve), "ok");
  auto thirteen = twelve;
  thirteen.push_back(page_of("p12", "Trang"));
  EXPECT_EQ(first_fault(thirteen), "quá 12 trang");
  EXPECT_EQ(first_fault({}), "ok");

  struct Case {
    std::vector<Page> pages;
    const char* message;
  };
  // Faults name the page by its zero-based index. Page ids allow at most 32 characters and refuse
  // spaces, non-ASCII letters and empty text. Names refuse leading or trailing white space,
  // including a no-break space. Names allow 24 characters counted as characters, not bytes, and a
  // page holds at most 40 cards.
  const Case cases[] = {
      {{page_of("a", "A"), page_of("a", "B")}, "trang 1: mã trang bị trùng"},
      {{page_of("a", "A"), page_of("", "B")}, "trang 1: mã trang không hợp lệ"},
      {{page_of("a b", "A")}, "trang 0: mã trang không hợp lệ"},
      {{page_of("trang-ở", "A")}, "trang 0: mã trang không hợp lệ"},
      {{page_of(repeat("x", 33), "A")}, "trang 0: mã trang không hợp lệ"},
      {{page_of(repeat("x", 32), "A")}, "ok"},
      {{page_of("a", " Nhà")}, "trang 0: tên trang trống hoặc thừa khoảng trắng"},
      {{page_of("a", "Nhà\u00a0")}, "trang 0: tên trang trống hoặc thừa khoảng trắng"},
      {{page_of("a", "")}, "trang 0: tên trang trống hoặc thừa khoảng trắng"},
      {{page_of("a", repeat("ở", 24))}, "ok"},
      {{page_of("a", repeat("ở", 25))}, "trang 0: tên trang quá 24 ký tự"},
      {{page_of("a", "A", std::vector<Card>(40, card_of("count")))}, "ok"},
      {{page_of("a", "A", std::vector<Card>(41, card_of("count")))}, "trang 0: quá 40 thẻ"},
  };
  for (const auto& c : cases) EXPECT_EQ(first_fault(c.pages), c.message) << c.message;
}

TEST(DashValidate, CardDeviceBounds) {
  struct Case {
    const char* kind;
    std::vector<std::int64_t> devices;
    bool ok;
  };
  // Chart needs exactly two distinct devices; value, switch and amp need exactly one; alert needs
  // none. Camera with two devices and count with one are refused. The unrecognised "map" and the
  // empty kind are not checked.
  const Case cases[] = {
      {"chart", {5, 6}, true},  {"chart", {5, 5}, false}, {"chart", {}, false},  {"chart", {1, 2, 3}, false},
      {"value", {1}, true},     {"value", {}, false},     {"camera", {1, 2}, false}, {"switch", {7}, true},
      {"amp", {3}, true},       {"amp", {}, false},       {"amp", {3, 4}, false},  {"alert", {}, true},
      {"count", {1}, false},    {"map", {1, 1, 1}, true},  {"", {}, true},
  };
  for (const auto& c : cases) {
    // The page and card indices passed in only shape the message text.
    auto e = validate_card(card_of(c.kind, c.devices), 2, 3);
    EXPECT_EQ(!e.has_value(), c.ok) << c.kind << " " << c.devices.size();
    if (e) {
      EXPECT_EQ(e->message(), "trang 2, thẻ 3: số thiết bị không hợp lệ");
    }
  }
}

TEST(DashValidate, CardTexts) {
  // A title card with no text fails.
  Card title = card_of("title");
  EXPECT_EQ(validate_card(title, 0, 1)->message(), "trang 0, thẻ 1: thẻ tiêu đề thiếu chữ");
  // Text of only spaces and an ideographic space counts as blank too.
  title.text = "  \u3000";
  EXPECT_EQ(validate_card(title, 0, 1)->code, DashError::Code::TitleEmpty);
  title.text = repeat("ư", 40);
  EXPECT_FALSE(validate_card(title, 0, 1));
  title.text = repeat(" ", 41);  // too long is found before blank
  EXPECT_EQ(validate_card(title, 0, 1)->message(), "trang 0, thẻ 1: chữ quá 40 ký tự");

  // The 40-character limit also applies to a value card's name.
  Card value = card_of("value", {1});
  value.name = repeat("a", 41);
  EXPECT_EQ(validate_card(value, 4, 0)->message(), "trang 4, thẻ 0: chữ quá 40 ký tự");
  // A gauge card with a 99-character text passes, so the text length limit is not applied to this
  // kind.
  Card unknown = card_of("gauge", {1, 1});
  unknown.text = repeat("a", 99);
  EXPECT_FALSE(validate_card(unknown, 0, 0));

  // The page check walks into cards and reports the first one.
  std::vector<Page> pages{page_of("a", "A", {card_of("value", {1}), card_of("title")})};
  EXPECT_EQ(first_fault(pages), "trang 0, thẻ 1: thẻ tiêu đề thiếu chữ");
  // The dashboard validator reaches the same first fault through its pages; here it is compared by
  // code rather than message.
  const Dashboard board{1, pages};
  EXPECT_EQ(board.validate()->code, DashError::Code::TitleEmpty);
}

}  // namespace
