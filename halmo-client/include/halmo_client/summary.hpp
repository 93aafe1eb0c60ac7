// The summary screens: a place (or all places) as a few cards with one
// headline each, the list of places with their headline and status, each
// card as one spoken sentence, and a headline's change since the same time
// yesterday with its day sparkline. Problems are judged exactly as on the
// home screen. Pure functions of the store and the current time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_client/overview.hpp"
#include "halmo_client/sensor.hpp"
#include "halmo_client/store.hpp"

namespace halmo_client::summary {

using overview::Level;

// A place's kind word, compared exactly: "xuong", "cuahang", "yen", "trai".
enum class PlaceKind : std::uint8_t { Other, Workshop, Shop, SwiftletHouse, Farm };

enum class Card : std::uint8_t { Hottest, MostHumid, LeastHumid, SwitchesOn, AmpsPlaying, Alerts, Online };

PlaceKind place_kind(std::string_view word);
// The kind's cards with their titles, in screen order.
std::vector<std::pair<std::string_view, Card>> cards(PlaceKind kind);

// The device with the extreme value of a point in a place.
struct Holder {
  std::optional<double> limit;  // the threshold bound on the card's side, when finite
  std::string name;
  std::pair<std::string, std::string> parts;  // the value split before its decimal comma
  std::int64_t device = 0;
  double value = 0;
  bool hot = false;  // the value crosses a threshold of the point
  friend bool operator==(const Holder&, const Holder&) = default;
};

// Before the first snapshot.
struct Pending {
  friend bool operator==(const Pending&, const Pending&) = default;
};
struct Top {
  Holder holder;
  std::string key;
  std::string unit;
  friend bool operator==(const Top&, const Top&) = default;
};
struct Tally {
  std::optional<std::uint64_t> total;
  std::string text;
  std::uint64_t count = 0;
  Level level = Level::Normal;
  friend bool operator==(const Tally&, const Tally&) = default;
};
using Body = std::variant<Pending, Top, Tally>;

struct CardData {
  Body body;
  std::string title;
  Card card = Card::Alerts;
  friend bool operator==(const CardData&, const CardData&) = default;
};

struct SiteRow {
  std::optional<std::pair<Holder, std::string>> top;  // the headline holder with its unit
  std::string name;
  std::string status;
  std::int64_t place = 0;
  Level level = Level::Normal;
  PlaceKind kind = PlaceKind::Other;
  friend bool operator==(const SiteRow&, const SiteRow&) = default;
};

// A change: its arrow and its text.
using Change = std::pair<sensor::Dir, std::string>;

// The kind's cards for the place; cards with nothing to show are left out.
std::vector<CardData> place_cards(const store::Store& store, std::int64_t place, PlaceKind kind, double now);
// The all-places view: alerts and devices online; none without devices.
std::vector<CardData> all_cards(const store::Store& store, double now);
// Devices with problems here, and a word on those elsewhere.
Body alerts_body(const store::Store& store, std::optional<std::int64_t> place, double now);
// Playing channels of the amplifiers and the state of their lines.
Body amps_body(std::span<const store::DeviceState* const> amps, double now);
// The online device of the place with the highest (or lowest) number under
// `key`; the smaller id on a tie.
std::optional<Holder> holder(const store::Store& store, std::int64_t place, std::string_view key, bool highest);
// The holder's name, with its limit when it has one.
std::string who(const Holder& holder, std::string_view unit);
// The card as one sentence for a screen reader.
std::string spoken(const CardData& card, const std::optional<Change>& change);
std::pair<sensor::Dir, std::string> delta_text(double d, std::string_view unit);
// The current value less the mean of the samples within 30 minutes of this
// time yesterday, to a tenth.
std::optional<double> day_delta(std::span<const sensor::Sample> samples, double now, double current);
// The last 24 hours in half-hour averages.
std::vector<std::string> day_spark(std::span<const sensor::Sample> samples, double now, double width, double height);
// The (device, point) day histories the headline cards need, each once.
std::vector<std::pair<std::int64_t, std::string>> day_wanted(std::span<const CardData> cards);
// One row per place, by place id.
std::vector<SiteRow> site_rows(const store::Store& store, double now);

}  // namespace halmo_client::summary
