// User dashboards: pages of cards, as the page stores them on the server.
// A layout written by a newer page must survive an older one: card words this
// library does not know, and keys of pages and cards it does not name, are
// carried along and written back unchanged, in the order they came.
// `validate_pages` is the layout check that the server runs on receipt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_proto/json.hpp"

namespace halmo_proto::dash {

// A word of a fixed list, or any other text (the empty text too) kept as it
// was read. `Words` lists the words in member order.
template <typename Member, const auto& Words>
class OpenWord {
 public:
  OpenWord() : v_(Member{}) {}  // the first word
  OpenWord(Member member) : v_(member) {}

  // The member whose word is exactly `text`, else the text itself.
  static OpenWord parse(std::string_view text) {
    for (std::size_t i = 0; i < std::size(Words); ++i) {
      if (Words[i] == text) return OpenWord(static_cast<Member>(i));
    }
    return OpenWord(std::string(text));
  }

  std::optional<Member> member() const {
    if (const Member* m = std::get_if<Member>(&v_)) return *m;
    return std::nullopt;
  }
  // The word as written on the wire.
  std::string_view text() const {
    if (const Member* m = std::get_if<Member>(&v_)) return Words[static_cast<std::size_t>(*m)];
    return std::get<std::string>(v_);
  }

  friend bool operator==(const OpenWord&, const OpenWord&) = default;
  friend bool operator==(const OpenWord& w, Member m) { return w.member() == m; }

 private:
  explicit OpenWord(std::string other) : v_(std::move(other)) {}

  std::variant<Member, std::string> v_;
};

enum class CardKindWord : std::uint8_t { Value, Chart, Camera, Switch, Amp, Alert, Count, Title };
inline constexpr std::array<std::string_view, 8> kCardKindWords{"value", "chart", "camera", "switch",
                                                                 "amp",   "alert", "count",  "title"};
using CardKind = OpenWord<CardKindWord, kCardKindWords>;

enum class RangeWord : std::uint8_t { H6, H24, D7 };
inline constexpr std::array<std::string_view, 3> kRangeWords{"6h", "24h", "7d"};
using Range = OpenWord<RangeWord, kRangeWords>;

enum class ScopeWord : std::uint8_t { Page, All };
inline constexpr std::array<std::string_view, 2> kScopeWords{"page", "all"};
using Scope = OpenWord<ScopeWord, kScopeWords>;

enum class MetricWord : std::uint8_t { Temp, Hum, Both };
inline constexpr std::array<std::string_view, 3> kMetricWords{"temp", "hum", "both"};
using Metric = OpenWord<MetricWord, kMetricWords>;

// Read from "s": 0 and 1 Small, 2 and 3 Medium, 4 and more Large.
enum class CardSize : std::uint8_t { Small, Medium, Large };
CardSize size_of_number(std::uint64_t s);

struct Card {
  CardKind kind;                       // "k"
  std::vector<std::int64_t> devices;   // "d", server device ids
  CardSize size = CardSize::Small;     // "s"
  std::optional<std::uint64_t> size_number;  // the "s" as read
  std::optional<std::string> text;     // "t", the title
  std::optional<std::string> name;     // "n", a caption
  std::optional<Metric> metric;        // "m"
  std::optional<bool> spark;           // "sp"
  std::optional<Range> range;          // "r"
  std::optional<bool> lines;           // "ln"
  std::optional<bool> live;            // "lv"
  std::optional<bool> confirm;         // "cf"
  std::optional<Scope> scope;          // "sc"
  json::Object extra;                  // other keys, in the order read

  // The number "s" is written with: the one read, while it still gives
  // `size`; else 1, 2 or 4.
  std::uint64_t size_to_write() const;

  // "k" is required; "s" absent reads as Small. Nothing on any wrong type;
  // null is one for "d" and "s", and absent for the optional keys.
  static std::optional<Card> from_json(const json::Json& j);
  static std::optional<Card> parse(std::string_view text);
  // Keys in the order k, d (when not empty), s, t, n, m, sp, r, ln, lv, cf,
  // sc (each when present), then the carried keys.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Card&, const Card&) = default;
};

struct Page {
  std::string id;
  std::string name;
  std::vector<Card> cards;
  json::Object extra;  // other keys, written back after "cards"

  // A page with that id and name, no cards and no carried keys.
  static Page make(std::string id, std::string name);

  // "id" and "name" are required; "cards" absent reads as none, null refuses.
  static std::optional<Page> from_json(const json::Json& j);
  static std::optional<Page> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Page&, const Page&) = default;
};

inline constexpr std::size_t kMaxPages = 12;
inline constexpr std::size_t kMaxCards = 40;
inline constexpr std::size_t kMaxPageNameChars = 24;
inline constexpr std::size_t kMaxCardTextChars = 40;

// How many devices a card of the kind takes.
struct DeviceBounds {
  std::size_t min;
  std::size_t max;
};
DeviceBounds device_bounds(CardKindWord kind);

// The first fault of a layout. Positions count from 0, as stored.
struct DashError {
  enum class Code : std::uint8_t {
    TooManyPages,
    TooManyCards,
    BadPageId,
    DupPageId,
    BadPageName,
    PageNameTooLong,
    BadDevices,
    TitleEmpty,
    TextTooLong,
  };
  Code code;
  std::size_t page = 0;  // every code but TooManyPages
  std::size_t card = 0;  // BadDevices, TitleEmpty, TextTooLong

  // "quá 12 trang", "trang 1: mã trang bị trùng", "trang 0, thẻ 3: ...".
  std::string message() const;

  friend bool operator==(const DashError&, const DashError&) = default;
};

// 1 to 32 bytes, each an ASCII letter, digit, '-' or '_'.
bool is_page_id(std::string_view text);

// A card of a kind outside the list passes whatever it holds. Otherwise:
// distinct device ids, as many as the kind takes (chart 1 or 2; value,
// camera, switch, amp exactly 1; alert, count, title none); "t" and "n" at
// most 40 characters; a title card with a non-blank "t".
std::optional<DashError> validate_card(const Card& card, std::size_t page, std::size_t position);
// At most 12 pages; per page a valid id unlike every earlier page's, a name
// not blank and not padded with white space of at most 24 characters, at
// most 40 cards, each passing `validate_card`. No pages at all is valid.
std::optional<DashError> validate_pages(const std::vector<Page>& pages);

// The body the page stores, and reads back, as one dashboard.
struct Dashboard {
  std::uint64_t ver = 0;
  std::vector<Page> pages;

  std::optional<DashError> validate() const { return validate_pages(pages); }

  // Both keys default when absent (0, no pages), never when null; other keys
  // are ignored.
  static std::optional<Dashboard> from_json(const json::Json& j);
  static std::optional<Dashboard> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Dashboard&, const Dashboard&) = default;
};

// The body the page sends to store a dashboard has the same form.
using DashPut = Dashboard;

}  // namespace halmo_proto::dash
