// AI detection settings: which objects the camera looks for, how keenly,
// what it draws on the picture, and the zone a person must be in to count.
// The server sends a change as the command "ai_set"; the camera checks it
// against what it runs now, turns it into setting items for its AI control
// program and reports the result as the event tagged "ai". The page and the
// server keep zones in a JSON form of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"

namespace halmo_proto::ai {

inline constexpr std::string_view kCmdName = "ai_set";
inline constexpr std::string_view kTag = "ai";

inline constexpr std::uint16_t kZoneScale = 1000;  // thousandths of the picture
inline constexpr std::size_t kMinZonePoints = 3;
inline constexpr std::size_t kMaxZonePoints = 8;

// When a detected person counts as inside the zone; the camera applies it.
enum class ZoneMode : std::uint8_t {
  Feet,   // "chan": the middle of the box's bottom edge lies inside
  Touch,  // "cham": the box touches or overlaps the zone
};

std::string_view word(ZoneMode mode);
// Blanks around the word are trimmed wherever a zone mode is read; the word
// itself must match exactly.
std::optional<ZoneMode> parse_zone_mode(std::string_view text);

// A corner of the zone, in thousandths of the picture's width and height
// from its top left corner.
struct Point {
  std::uint16_t x = 0;
  std::uint16_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// The detection zone, its corners in polygon order. No points: the whole picture.
struct Zone {
  std::vector<Point> points;

  // Zone text: "x,y;x,y;...". Blanks around the text and around each number
  // are allowed, as are one "+" before a number and one ";" at the end. The
  // blank text is the whole picture; otherwise 3 to 8 points of at most 1000
  // each, and any other piece refuses the whole text.
  static std::optional<Zone> parse(std::string_view text);
  // "0,0;1000,0;500,1000"; the empty text for the whole picture.
  std::string to_text() const;
  // The setting item: "zone=" and the zone text, or "zone=full".
  std::string to_arg() const;
  // No points, or 3 to 8 points inside 0 to 1000 on both axes.
  bool is_valid() const;

  friend bool operator==(const Zone&, const Zone&) = default;
};

// The JSON form of the page's and the server's records: [[x,y],...]. It takes
// any 16-bit coordinates and any number of points; validity is checked where
// a zone is used. An absent zone is null.
json::Json to_json_value(const Zone& zone);
json::Json to_json_value(const std::optional<Zone>& zone);
std::optional<Zone> zone_from_json(const json::Json& j);
// A zone mode's JSON form is its word.
json::Json to_json_value(ZoneMode mode);
std::optional<ZoneMode> zone_mode_from_json(const json::Json& j);

// The reported AI state; a field is absent when the camera did not report it.
struct AiState {
  std::optional<std::string> ref;  // at most 64 bytes
  std::optional<bool> enabled;     // detection is switched on
  std::optional<bool> person;
  std::optional<bool> pet;
  std::optional<bool> face;
  std::optional<bool> box;        // boxes drawn around detected objects
  std::optional<bool> label;      // class and confidence beside each box
  std::optional<bool> record;     // the person-detection program's recording flag
  std::optional<bool> zone_lech;  // the view has turned away from the one the zone was drawn on
  std::optional<std::uint8_t> sens;     // 1 to 100
  std::optional<std::uint8_t> size;     // 1 to 30
  std::optional<std::uint16_t> people;  // 0 to 1000
  std::optional<Zone> zone;
  std::optional<ZoneMode> zone_mode;

  // Nothing unless the bytes are one JSON object whose "t" is "ai".
  static std::optional<AiState> from_event(std::string_view bytes);
  // Field by field: a field missing, of the wrong kind or out of range is
  // absent; never fails. "zone" is zone text, "zone_mode" its word.
  static AiState from_map(const json::Json& obj);
  // The AI control program's JSON output. "types" lists the detected kinds;
  // "box", "label" and "zone_lech" may also be 0 or 1. `ref` and `record`
  // stay absent. Nothing unless the whole output is one JSON object.
  static std::optional<AiState> from_ai_ctl(std::string_view output);

  // {"box":..,"enabled":..,...,"t":"ai",...}, present fields only, keys in byte order.
  std::string to_json() const;

  friend bool operator==(const AiState&, const AiState&) = default;
};

// The recording flag from the person-detection control program's JSON
// output: "record" as true/false or 0/1; nothing otherwise.
std::optional<bool> parse_person_ctl(std::string_view output);

// What the camera's agent does with a change: the setting items for the AI
// control program in their fixed order, plus the two things it acts on itself.
struct AiPlan {
  // An argument vector, one item per element, for a direct exec of the
  // control program; never join it into a shell command line.
  std::vector<std::string> items;
  bool zone_ve = false;
  std::optional<bool> record;
  friend bool operator==(const AiPlan&, const AiPlan&) = default;
};

// A change of AI settings; an absent field leaves that setting as it is.
// There is no face field: the face flag is only carried over from the state.
struct AiSet {
  std::optional<Zone> zone;          // no points: the whole picture
  std::optional<std::uint8_t> sens;  // valid 1 to 100
  bool zone_ve = false;              // the zone was drawn anew on the current view
  std::optional<bool> enabled;
  std::optional<bool> person;
  std::optional<bool> pet;
  std::optional<bool> box;
  std::optional<bool> label;
  std::optional<ZoneMode> zone_mode;
  std::optional<bool> record;

  // The command "ai_set" with `id` unchanged; one param per present field,
  // "zone_ve" only when set.
  device_msg::Cmd to_cmd(std::string id) const;
  // The camera's reading of a command's params: flags as Bool, "sens" 1 to
  // 100 (a whole Float below 1,000,000 stands for it), "zone" as zone text,
  // "zone_mode" as its word, "zone_ve" only as true. An unknown param, a
  // wrong kind or an empty params map refuses the command.
  static std::optional<AiSet> from_cmd(const device_msg::Cmd& cmd);

  bool is_empty() const;

  // Checks the change against the camera's current state and yields its
  // items. Refuses an empty change, a sensitivity outside 1 to 100, a zone
  // with points that is not valid, and a change of kinds that would leave
  // nothing to detect.
  std::optional<AiPlan> plan(const AiState& current) const;

  friend bool operator==(const AiSet&, const AiSet&) = default;
};

}  // namespace halmo_proto::ai
