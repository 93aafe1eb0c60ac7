// The catalog of camera models that the add-camera wizard offers, as the
// server serves it and as an administrator edits it. `check` is the rule an
// entry must pass before it is stored; its refusals are sentences for the
// editor. Model pictures travel as WebP data URLs of at most 200 KB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"

namespace halmo_proto::catalog {

// The Wi-Fi bands of a model: "g24", "g5", "dual", "none".
enum class CatBand : std::uint8_t { G24, G5, Dual, None };
std::optional<CatBand> parse_band(std::string_view word);
std::string_view band_word(CatBand band);

struct CatalogModel {
  std::string prefix;                  // the model code
  std::string name;                    // display name
  std::optional<std::string> image;    // the picture as a data URL
  bool lan = false;                    // has a wired network port
  bool wifi = false;
  bool white = false;                  // white light
  CatBand band = CatBand::G24;
  std::optional<std::uint8_t> hold_secs;  // seconds to hold the reset button
  std::string button;                  // the button to hold
  bool tile = false;

  // "name", "lan" and "wifi" are required; "prefix" and "button" read as
  // empty, "white" and "tile" as false, "band" as "g24" when absent, but
  // null refuses them; "image" and "hold_secs" read null as absent. A band
  // word outside the four refuses the model.
  static std::optional<CatalogModel> from_json(const json::Json& j);
  static std::optional<CatalogModel> parse(std::string_view text);
  // prefix, name, image (when present), lan, wifi, white, band, hold_secs
  // (when present), button, tile.
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const CatalogModel&, const CatalogModel&) = default;
};

struct Catalog {
  std::string ver;
  std::vector<CatalogModel> models;

  // Both keys required.
  static std::optional<Catalog> from_json(const json::Json& j);
  static std::optional<Catalog> parse(std::string_view text);
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const Catalog&, const Catalog&) = default;
};

// The normal form of a model code: trimmed, ASCII letters in upper case, 3
// to 16 bytes of digits and upper-case letters; nothing when it cannot be.
std::optional<std::string> norm_prefix(std::string_view text);

inline constexpr std::string_view kBadPrefix = "Mã mẫu gồm 3–16 chữ in hoa hoặc số, ví dụ M480KD";
inline constexpr std::string_view kBadName = "Tên hiển thị 1–40 ký tự";
inline constexpr std::string_view kBadButton = "Tên nút tối đa 16 ký tự";
inline constexpr std::string_view kNoLink = "Camera phải có dây mạng hoặc WiFi";
inline constexpr std::string_view kHoldWithoutWifi = "Camera không có WiFi thì không có thời gian giữ nút";
inline constexpr std::string_view kBadHold = "Thời gian giữ nút 1–30 giây";
inline constexpr std::string_view kHoldWithoutButton = "Có thời gian giữ nút thì phải có tên nút";

// The first rule the entry breaks, as the sentence to show: a code already in
// normal form; a trimmed name of 1 to 40 characters and a button name of at
// most 16, neither with control characters; a wired port or Wi-Fi; a hold
// time only with Wi-Fi, of 1 to 30 s and with a button name that is not blank.
std::optional<std::string_view> check(const CatalogModel& model);

inline constexpr std::size_t kMaxImageBytes = 204800;
inline constexpr std::string_view kImageUrlPrefix = "data:image/webp;base64,";
inline constexpr std::string_view kImageNotBase64 = "Ảnh không đọc được (base64)";
inline constexpr std::string_view kImageTooLarge = "Ảnh lớn hơn 200 KB";
inline constexpr std::string_view kImageNotWebp = "Ảnh phải là WebP";

// The picture's bytes from a data URL or bare standard Base64 (surrounding
// white space ignored): at most 204,800 bytes of WebP. The size is judged
// before anything is decoded.
Result<std::string, std::string_view> decode_image(std::string_view text);
// "data:image/webp;base64," and the standard Base64 of `bytes`.
std::string image_url(std::string_view bytes);

}  // namespace halmo_proto::catalog
