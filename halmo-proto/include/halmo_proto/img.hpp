// Picture settings: image flip and four 0 to 255 levels (brightness,
// contrast, saturation, sharpness), plus a reset to the camera's defaults.
// The page reads the settings as an ImgView and asks for changes with an
// ImgPatch; the server sends a change as the device command "img_set"; the
// camera applies it by running its image control program and reports what the
// program printed as the event tagged "img".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"

namespace halmo_proto::img {

inline constexpr std::string_view kCmdName = "img_set";
inline constexpr std::string_view kTag = "img";

enum class Flip : std::uint8_t {
  Off,  // "off"
  Hv,   // "hv": horizontally and vertically
  H,    // "h": horizontally
  V,    // "v": vertically
};

std::string_view word(Flip flip);
// Exact word only: no case folding, no trimming.
std::optional<Flip> parse_flip(std::string_view word);
// A flip as JSON is its word as a string.
std::string flip_to_json(Flip flip);
std::optional<Flip> flip_from_json(std::string_view json);

// A change of settings. Each level is 0 to 255 under the key of its name:
// "bright", "contrast", "sat", "sharp".
struct ImgSet {
  std::optional<Flip> flip;
  std::optional<std::uint8_t> bright;
  std::optional<std::uint8_t> contrast;
  std::optional<std::uint8_t> sat;
  std::optional<std::uint8_t> sharp;
  bool reset = false;

  // No flip, no level and no reset.
  bool is_empty() const;

  // The command "img_set" with `id` unchanged: one param per set field;
  // "reset" only as true.
  device_msg::Cmd to_cmd(std::string id) const;
  // The camera's reading: "flip" a flip word, each level an Int or a whole
  // Float below 1,000,000 within 0 to 255, "reset" only as true. Any other
  // param or kind refuses the command, and so does an empty change.
  static std::optional<ImgSet> from_cmd(const device_msg::Cmd& cmd);

  // The argument vector for the camera's image control program, in this
  // order: "flip=<word>", "<level>=<decimal>" for bright, contrast, sat and
  // sharp, "reset=1"; each only when set. The arguments are meant for a
  // direct exec of the program and are never joined into a shell command
  // line. An empty change gives an empty list.
  std::vector<std::string> script_args() const;

  friend bool operator==(const ImgSet&, const ImgSet&) = default;
};

// The page's request for a change (REST body); present fields only.
struct ImgPatch {
  std::optional<Flip> flip;
  std::optional<std::uint8_t> bright;
  std::optional<std::uint8_t> contrast;
  std::optional<std::uint8_t> sat;
  std::optional<std::uint8_t> sharp;
  std::optional<bool> reset;

  // A missing or null key is absent; any other bad value, or a repeated key,
  // refuses the body. Keys it does not know are ignored.
  static std::optional<ImgPatch> parse(std::string_view json);
  // {"flip","bright","contrast","sat","sharp","reset"}, present fields only.
  std::string to_json() const;

  // The change to send; nothing when the patch asks for nothing (no flip, no
  // level, no reset true).
  std::optional<ImgSet> to_set() const;

  friend bool operator==(const ImgPatch&, const ImgPatch&) = default;
};

// The current settings as the server shows them to the page (REST body).
struct ImgView {
  std::optional<Flip> flip;
  std::optional<std::uint8_t> bright;
  std::optional<std::uint8_t> contrast;
  std::optional<std::uint8_t> sat;
  std::optional<std::uint8_t> sharp;

  // A missing or null key is absent; an unknown flip word, a level outside 0
  // to 255 or a repeated key refuses the body. Other keys are ignored.
  static std::optional<ImgView> parse(std::string_view json);
  // {"flip","bright","contrast","sat","sharp"}, present fields only.
  std::string to_json() const;

  friend bool operator==(const ImgView&, const ImgView&) = default;
};

// The reported settings; every field absent when not reported.
struct ImgState {
  std::optional<std::string> ref;  // at most 64 bytes
  std::optional<Flip> flip;
  std::optional<std::uint8_t> bright;
  std::optional<std::uint8_t> contrast;
  std::optional<std::uint8_t> sat;
  std::optional<std::uint8_t> sharp;

  // Nothing unless the bytes are one JSON object whose "t" is "img".
  static std::optional<ImgState> from_event(std::string_view bytes);
  // Field by field: a field missing, of the wrong kind or out of range is absent.
  static ImgState from_map(const json::Json& obj);
  // {"bright","contrast","flip","ref","sat","sharp","t":"img"}, present fields only.
  std::string to_json() const;

  // Reads what the image control program printed: the first line that begins
  // with "{" (after trimming white space) decides. Nothing when it is not a
  // JSON object, or when no line begins with "{"; later lines are never
  // tried. A "ref" the program prints is dropped.
  static std::optional<ImgState> from_img_ctl(std::string_view output);

  friend bool operator==(const ImgState&, const ImgState&) = default;
};

}  // namespace halmo_proto::img
