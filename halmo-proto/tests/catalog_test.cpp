/*
 * Exercises the catalog module: reading and writing `CatalogModel` and `Catalog` JSON, normalizing
 * model prefixes, checking a model against ordered rules that each report a message constant, and
 * turning WebP bytes into and out of base64 or data URLs. `good_model` gives a model that passes
 * `check`, and each check case breaks it in one place, so the message seen is the first rule that
 * place violates. `webp` builds byte strings that start like a WebP file and are padded to an
 * exact size, so the image size limit can be probed at its edge.
 */
#include "halmo_proto/catalog.hpp"

#include <gtest/gtest.h>

#include <string>

#include "halmo_proto/base64.hpp"

namespace {

using namespace halmo_proto::catalog;
using namespace std::string_literals;

CatalogModel good_model() {
  CatalogModel m;
  m.prefix = "M480KD";
  m.name = "Camera M480";
  m.lan = true;
  m.wifi = true;
  m.hold_secs = 5;
  m.button = "Reset";
  return m;
}

std::string webp(std::size_t size) {
  // The `s` suffix keeps the three NUL bytes; a plain literal would end at the first NUL. The four
  // length bytes stay fixed whatever `size` is, so the cases below rely on `decode_image` not
  // matching them to the real size.
  std::string bytes = "RIFF\x10\0\0\0WEBPVP8 "s;
  bytes.resize(size, 'x');
  return bytes;
}

TEST(CatalogModel, ReadsDefaultsAndWritesInOrder) {
  // The unknown "extra" key is ignored and missing keys take defaults. `to_json` writes its own
  // fixed key order (prefix, name, lan, wifi, white, band, button, tile), not the input's order,
  // and leaves out the absent image and `hold_secs`.
  auto m = CatalogModel::parse(R"({"wifi":true,"lan":false,"name":"Mini","extra":1})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->to_json(),
            R"({"prefix":"","name":"Mini","lan":false,"wifi":true,"white":false,"band":"g24","button":"","tile":false})");
  // Every key present, with `hold_secs` at 255, the top of its range, and an image that is a data
  // URL with an empty payload; the byte-for-byte round trip pins the full write order.
  const char* full =
      R"({"prefix":"M480KD","name":"M480","image":"data:image/webp;base64,","lan":true,"wifi":true,"white":true,"band":"dual","hold_secs":255,"button":"Reset","tile":true})";
  m = CatalogModel::parse(full);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->to_json(), full);
}

TEST(CatalogModel, RefusesMissingRequiredKeysAndBadWords) {
  // In order: name, lan and wifi are each required; band accepts only its known words; `hold_secs`
  // must fit 0..255; lan must be a JSON boolean, not 1.
  const char* cases[] = {
      R"({"lan":true,"wifi":true})",
      R"({"name":"a","wifi":true})",
      R"({"name":"a","lan":true})",
      R"({"name":"a","lan":true,"wifi":true,"band":"g6"})",
      R"({"name":"a","lan":true,"wifi":true,"hold_secs":256})",
      R"({"name":"a","lan":true,"wifi":true,"hold_secs":-1})",
      R"({"name":"a","lan":1,"wifi":true})",
  };
  for (const char* text : cases) EXPECT_FALSE(CatalogModel::parse(text)) << text;
}

// Null is absent only for the optional "image" and "hold_secs"; a key with a
// default is still typed.
TEST(CatalogModel, NullRefusedWhereAKeyHasADefault) {
  const char* refused[] = {
      R"({"name":"a","lan":true,"wifi":true,"prefix":null})",
      R"({"name":"a","lan":true,"wifi":true,"white":null})",
      R"({"name":"a","lan":true,"wifi":true,"band":null})",
      R"({"name":"a","lan":true,"wifi":true,"button":null})",
      R"({"name":"a","lan":true,"wifi":true,"tile":null})",
  };
  for (const char* text : refused) EXPECT_FALSE(CatalogModel::parse(text)) << text;
  // The same keys given as null are accepted here, unlike the defaulted keys above.
  EXPECT_TRUE(CatalogModel::parse(R"({"name":"a","lan":true,"wifi":true,"image":null,"hold_secs":null})"));
}

TEST(Catalog, BothKeysRequired) {
  // An empty version string is accepted.
  auto c = Catalog::parse(R"({"ver":"","models":[{"name":"A","lan":true,"wifi":false}]})");
  ASSERT_TRUE(c);
  EXPECT_EQ(c->models.size(), 1u);
  EXPECT_FALSE(Catalog::parse(R"({"models":[]})"));
  EXPECT_FALSE(Catalog::parse(R"({"ver":"1"})"));
  // A model inside the list is held to the model's own required keys, so one incomplete model
  // refuses the whole catalog.
  EXPECT_FALSE(Catalog::parse(R"({"ver":"1","models":[{"name":"A"}]})"));
}

TEST(CatalogPrefix, NormalForm) {
  struct Case {
    const char* text;
    std::optional<std::string> code;
  };
  // Trims surrounding white space and uppercases. Accepts 3 to 16 ASCII letters and digits: "AB"
  // is too short, the 17-letter string too long. A hyphen, an inner blank or a non-ASCII letter
  // refuses.
  const Case cases[] = {
      {"M48", "M48"},
      {"AB", std::nullopt},
      {"ABCDEFGHIJKLMNOPQ", std::nullopt},
      {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP"},
      {"  m480kd\t", "M480KD"},
      {"M48-0", std::nullopt},
      {"M 480", std::nullopt},
      {"Mở4", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(norm_prefix(c.text), c.code) << c.text;
}

TEST(CatalogCheck, FirstBrokenRuleInOrder) {
  EXPECT_EQ(check(good_model()), std::nullopt);
  struct Case {
    void (*edit)(CatalogModel&);
    std::string_view message;
  };
  // Rules are checked in order: prefix (in normal form and non-empty, so an untrimmed lowercase
  // prefix fails even though `norm_prefix` would accept it), then name, button, link, and the hold
  // rules. The 40-letter name with a blank on each side passes, so name length is counted after
  // trimming. DEL and the C1 control U+0090 are refused. Both links off reports `kNoLink` before
  // the hold problem. A hold of 0 or 31 is refused and 30 is allowed. A button of only a space and
  // a no-break space counts as missing.
  const Case cases[] = {
      {[](CatalogModel& m) { m.prefix = " m480kd"; }, kBadPrefix},
      {[](CatalogModel& m) { m.prefix = ""; m.name = ""; }, kBadPrefix},
      {[](CatalogModel& m) { m.name = "   "; }, kBadName},
      {[](CatalogModel& m) { m.name = std::string(41, 'a'); }, kBadName},
      {[](CatalogModel& m) { m.name = " " + std::string(40, 'a') + " "; }, std::string_view()},
      {[](CatalogModel& m) { m.name = "Cam\x7f"; }, kBadName},
      {[](CatalogModel& m) { m.name = "Cam\u0090era"; }, kBadName},
      {[](CatalogModel& m) { m.button = std::string(17, 'b'); }, kBadButton},
      {[](CatalogModel& m) { m.button = "Re\tset"; }, kBadButton},
      {[](CatalogModel& m) { m.lan = false; m.wifi = false; }, kNoLink},
      {[](CatalogModel& m) { m.wifi = false; }, kHoldWithoutWifi},
      {[](CatalogModel& m) { m.wifi = false; m.hold_secs.reset(); m.button = ""; }, std::string_view()},
      {[](CatalogModel& m) { m.hold_secs = 0; }, kBadHold},
      {[](CatalogModel& m) { m.hold_secs = 31; }, kBadHold},
      {[](CatalogModel& m) { m.hold_secs = 30; m.button = " \u00a0"; }, kHoldWithoutButton},
  };
  for (const auto& c : cases) {
    CatalogModel m = good_model();
    c.edit(m);
    const auto got = check(m);
    // `value_or` maps "no problem" to an empty view, so passing cases compare equal to
    // `std::string_view()`.
    EXPECT_EQ(got.value_or(std::string_view()), c.message) << c.message;
  }
}

TEST(CatalogImage, DecodeLimitsAndKind) {
  const std::string small = webp(100);
  auto got = decode_image("  " + image_url(small) + "\n");
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, small);
  EXPECT_EQ(*decode_image(halmo_proto::base64::encode(small)), small);

  struct Case {
    std::string text;
    std::string_view error;
  };
  // `kMaxImageBytes` is inclusive. A PNG signature, or a RIFF header cut before "WEBP" completes,
  // gives `kImageNotWebp`. A non-WebP data URL, characters outside the alphabet, and unpadded
  // base64 all give `kImageNotBase64`.
  const Case cases[] = {
      {image_url(webp(kMaxImageBytes)), {}},
      {image_url(webp(kMaxImageBytes + 1)), kImageTooLarge},
      {image_url("\x89PNG\r\n\x1a\n\0\0\0\rIHDR"s), kImageNotWebp},
      {image_url("RIFF\0\0\0\0WEB"s), kImageNotWebp},
      {"data:image/webp;base64,!!!!", kImageNotBase64},
      {"data:image/png;base64," + halmo_proto::base64::encode(webp(20)), kImageNotBase64},
      {"UklGRg", kImageNotBase64},
  };
  for (const auto& c : cases) {
    auto r = decode_image(c.text);
    // Successful results map to an empty view so they match the cases whose error is `{}`.
    EXPECT_EQ(r.ok() ? std::string_view() : r.error(), c.error) << c.text.substr(0, 40);
  }
  // `image_url` prepends the WebP data URL prefix to padded standard base64.
  EXPECT_EQ(image_url("RIFF"), "data:image/webp;base64,UklGRg==");
}

}  // namespace
