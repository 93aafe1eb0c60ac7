/*
 * Reads catalog models and the catalog from JSON through a Fields reader and writes them back
 * through a Writer. check validates one model against fixed limits and returns the first failing
 * reason, or nullopt when the model passes. Bands travel as words looked up in kBandWords. Images
 * travel as kImageUrlPrefix followed by base64: decode_image strips that prefix, sizes and decodes
 * the base64, then requires RIFF/WEBP header bytes, and image_url builds the same form from raw
 * bytes.
 */
#include "halmo_proto/catalog.hpp"

#include <array>
#include <utility>

#include "halmo_proto/base64.hpp"
#include "halmo_proto/fields.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::catalog {

namespace {

using fields::Fields;

// parse_band and band_word both go through this table; the static_assert below stops the build if
// words::in_order rejects its entries.
constexpr words::Table<CatBand, 4> kBandWords{
    {{CatBand::G24, "g24"}, {CatBand::G5, "g5"}, {CatBand::Dual, "dual"}, {CatBand::None, "none"}}};
static_assert(words::in_order(kBandWords));

// Prefix bounds count bytes, which equal characters here because norm_prefix lets only ASCII
// letters and digits through.
constexpr std::size_t kMinPrefixBytes = 3;
constexpr std::size_t kMaxPrefixBytes = 16;
// Name and button bounds count decoded characters via text::char_count, not bytes.
constexpr std::size_t kMaxNameChars = 40;
constexpr std::size_t kMaxButtonChars = 16;
// Hold bounds are checked only when wifi is on and hold_secs is set.
constexpr std::uint8_t kMinHoldSecs = 1;
constexpr std::uint8_t kMaxHoldSecs = 30;

// C0 controls, DEL and the C1 controls.
bool is_control(char32_t c) { return c < 32 || (c >= 127 && c <= 159); }

// The loop ends only because next_char moves pos past each character it decodes; a byte it cannot
// decode is stepped over by one, so a malformed string is still walked to the end.
bool has_control(std::string_view s) {
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (auto c = text::next_char(s, pos)) {
      if (is_control(*c)) return true;
    } else {
      ++pos;  // a stray byte is no control character
    }
  }
  return false;
}

// Bytes 4 to 7 are not examined; input shorter than 12 bytes is never WebP.
bool is_webp(std::string_view bytes) {
  return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}

}  // namespace

std::optional<CatBand> parse_band(std::string_view word) { return words::parse_word(kBandWords, word); }

std::string_view band_word(CatBand band) { return words::word_of(kBandWords, band); }

std::optional<CatalogModel> CatalogModel::from_json(const json::Json& j) {
  return fields::read_json<CatalogModel>(j, [](Fields& f) {
    CatalogModel m;
    // Fields read with given_or fall back to defaults when absent (empty prefix and button, white
    // and tile false, band G24). name, lan and wifi use text and flag, while image and hold_secs
    // stay unset when missing.
    m.prefix = f.given_or("prefix", Fields::as_text, std::string());
    m.name = f.text("name");
    m.image = f.opt_text("image");
    m.lan = f.flag("lan");
    m.wifi = f.flag("wifi");
    m.white = f.given_or("white", Fields::as_flag, false);
    m.band = f.given_or("band", Fields::as_word(parse_band), CatBand::G24);
    m.hold_secs = f.optional("hold_secs", Fields::as_int<std::uint8_t>);
    m.button = f.given_or("button", Fields::as_text, std::string());
    m.tile = f.given_or("tile", Fields::as_flag, false);
    return m;
  });
}

HALMO_RECORD_TEXT_FORMS(CatalogModel)

json::Json CatalogModel::to_json_value() const {
  fields::Writer w;
  // Every field is written except image and hold_secs, which add_opt writes only when set.
  w.add("prefix", json::Json(prefix)).add("name", json::Json(name));
  w.add_opt("image", image);
  w.add("lan", json::Json(lan)).add("wifi", json::Json(wifi)).add("white", json::Json(white));
  w.add("band", json::Json(band_word(band)));
  w.add_opt("hold_secs", hold_secs);
  w.add("button", json::Json(button)).add("tile", json::Json(tile));
  return w.done();
}

std::optional<Catalog> Catalog::from_json(const json::Json& j) {
  return fields::read_json<Catalog>(j, [](Fields& f) {
    Catalog c;
    c.ver = f.text("ver");
    c.models = f.required("models", Fields::as_list(fields::read<CatalogModel>));
    return c;
  });
}

HALMO_RECORD_TEXT_FORMS(Catalog)

json::Json Catalog::to_json_value() const {
  return fields::Writer().add("ver", json::Json(ver)).add("models", fields::list_value(models)).done();
}

// Trims, uppercases only a to z, then checks the length and that only A to Z and 0 to 9 remain.
// Example: " ab12 " gives "AB12"; "ab" is too short and gives nullopt.
std::optional<std::string> norm_prefix(std::string_view text) {
  std::string code;
  for (char c : text::trim(text)) {
    code += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  if (code.size() < kMinPrefixBytes || code.size() > kMaxPrefixBytes) return std::nullopt;
  for (char c : code) {
    if (!text::is_ascii_digit(c) && !(c >= 'A' && c <= 'Z')) return std::nullopt;
  }
  return code;
}

std::optional<std::string_view> check(const CatalogModel& model) {
  // The stored prefix must already be in normal form: "ab12" normalises to "AB12", which differs,
  // so it is refused. An empty prefix normalises to nullopt, which never equals a string, so it is
  // refused as well.
  if (norm_prefix(model.prefix) != model.prefix) return kBadPrefix;
  const std::string_view name = text::trim(model.name);
  const std::size_t name_chars = text::char_count(name);
  // The name is measured after trimming; the button is counted as stored.
  if (name_chars < 1 || name_chars > kMaxNameChars || has_control(name)) return kBadName;
  if (text::char_count(model.button) > kMaxButtonChars || has_control(model.button)) return kBadButton;
  // Order of checks: some link, hold only with wifi, then a hold of 1 to 30 seconds that needs a
  // non-blank button.
  if (!model.lan && !model.wifi) return kNoLink;
  if (!model.wifi && model.hold_secs) return kHoldWithoutWifi;
  if (model.wifi && model.hold_secs) {
    if (*model.hold_secs < kMinHoldSecs || *model.hold_secs > kMaxHoldSecs) return kBadHold;
    if (text::trim(model.button).empty()) return kHoldWithoutButton;
  }
  return std::nullopt;
}

Result<std::string, std::string_view> decode_image(std::string_view text) {
  std::string_view data = text::trim(text);
  if (data.starts_with(kImageUrlPrefix)) data.remove_prefix(kImageUrlPrefix.size());
  // Judging the size first keeps an oversized upload from being decoded at all.
  const std::optional<std::size_t> size = base64::decoded_size(data);
  if (!size) return Err{kImageNotBase64};
  if (*size > kMaxImageBytes) return Err{kImageTooLarge};
  std::optional<std::string> bytes = base64::decode(data);
  if (!bytes) return Err{kImageNotBase64};
  if (!is_webp(*bytes)) return Err{kImageNotWebp};
  return std::move(*bytes);
}

// Output is kImageUrlPrefix followed by standard padded base64.
std::string image_url(std::string_view bytes) {
  std::string out(kImageUrlPrefix);
  out += base64::encode(bytes);
  return out;
}

}  // namespace halmo_proto::catalog
