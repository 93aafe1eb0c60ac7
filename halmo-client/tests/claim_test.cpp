/*
 * Checks how claim QR text is read and how device ids are formed. A text is recognised by a
 * case-insensitive prefix after leading whitespace. It then splits into a project, a uid and a
 * code, and each part must meet a length and character-set rule or the whole text is refused. A
 * device id drops the project only when it is exactly "halmo". The debug form of a parsed code
 * must leave the code itself out.
 */
#include "halmo_client/claim.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

namespace claim = halmo_client::claim;
using claim::QrCode;

TEST(ClaimParseQr, ReadsLabelsAndRefusesBrokenOnes) {
  struct Case {
    std::string text;
    std::optional<QrCode> want;
  };
  // A 64-byte code is the longest accepted. Appending one more character is refused.
  const std::string code64(64, 'k');
  // Surrounding whitespace is trimmed, and the prefix matches in any case while the parts keep
  // theirs. The code may itself contain ":", so only the first ":" after the uid splits. Refused
  // inputs include: a project longer than 32 bytes, a "." in the project, an empty project, uid or
  // code, a second "/", a space, DEL or a non-ASCII byte in the code, and any text before the
  // prefix.
  const Case cases[] = {
      {"HALMO:proj/cam-1:ab:cd", QrCode{"proj", "cam-1", "ab:cd"}},
      {" \thalmo:P_1/Cam-1:XyZ \n", QrCode{"P_1", "Cam-1", "XyZ"}},
      {"HaLmO:halmo/m610-64f4:" + code64, QrCode{"halmo", "m610-64f4", code64}},
      {"halmo:proj/cam-1:" + code64 + "k", std::nullopt},  // 65-byte code
      {"halmo:proj/cam-1:", std::nullopt},                 // empty code
      {"halmo:proj/cam-1:ab cd", std::nullopt},            // space in the code
      {"halmo:proj/cam-1:abé", std::nullopt},              // non-ASCII in the code
      {"halmo:proj/cam-1:ab\x7f", std::nullopt},           // DEL
      {"halmo:" + std::string(33, 'p') + "/cam:ab", std::nullopt},
      {"halmo:" + std::string(32, 'p') + "/cam:ab", QrCode{std::string(32, 'p'), "cam", "ab"}},
      {"halmo:pro.j/cam:ab", std::nullopt},
      {"halmo:/cam:ab", std::nullopt},
      {"halmo:proj/:ab", std::nullopt},
      {"halmo:proj/a/b:ab", std::nullopt},  // the uid would hold "/"
      {"halmo:projcam:ab", std::nullopt},   // no "/"
      {"halmo:proj/cam", std::nullopt},     // no ":"
      {"halmo:", std::nullopt},
      {"xhalmo:proj/cam:ab", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(claim::parse_qr(c.text), c.want) << c.text;
}

TEST(ClaimLooksLikeQr, OnlyThePrefixCounts) {
  struct Case {
    const char* text;
    bool want;
  };
  // Only the prefix with its colon is checked, after leading spaces and in any case. "halmo:" with
  // nothing after it still counts, while "halmo" alone does not.
  const Case cases[] = {
      {"  HALMO:x", true}, {"halmo:", true}, {"halmo", false}, {"halm0:abc", false}, {"hal", false},
  };
  for (const auto& c : cases) EXPECT_EQ(claim::looks_like_qr(c.text), c.want) << c.text;
}

TEST(ClaimIds, DefaultProjectGoesByItsUidAlone) {
  // The project is dropped only when it equals "halmo" exactly, so "Halmo" is kept as a prefix.
  EXPECT_EQ(claim::claim_uid("halmo", "x"), "x");
  EXPECT_EQ(claim::claim_uid("Halmo", "x"), "Halmo/x");
  EXPECT_EQ(claim::claim_uid("proj", "x"), "proj/x");
  EXPECT_EQ((QrCode{"halmo", "cam-1", "s"}.device_id()), "cam-1");

  struct Case {
    const char* typed;
    std::optional<std::string> want;
  };
  // Typed ids are trimmed. A "halmo/" prefix is stripped and any other project is kept. Refused
  // inputs are empty text, an empty project or uid, more than one "/", and a space inside the id.
  const Case cases[] = {
      {" cam-1 ", "cam-1"}, {"halmo/cam-1", "cam-1"}, {"proj/cam-1", "proj/cam-1"},
      {"a/b/c", std::nullopt}, {"", std::nullopt}, {"/cam", std::nullopt},
      {"proj/", std::nullopt}, {"cam 1", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(claim::device_id(c.typed), c.want) << c.typed;
}

TEST(ClaimDebug, NeverShowsTheCode) {
  // The debug text must name the device and show the placeholder, and the code must not appear
  // anywhere in it.
  const std::string shown = claim::debug(QrCode{"proj", "cam-1", "s3cr3t"});
  EXPECT_EQ(shown.find("s3cr3t"), std::string::npos) << shown;
  EXPECT_NE(shown.find("<ẩn>"), std::string::npos) << shown;
  EXPECT_NE(shown.find("cam-1"), std::string::npos) << shown;
}

}  // namespace
