/*
 * Checks the camera-model helpers and the add-camera wizard: built-in models and how an applied
 * catalog renames, extends and orders them; reading a model from ids and route queries; setup
 * methods, steps, LED hints and tile links; id hints and default names; and the wizard's verdicts
 * on camera replies. The fixture resets the global catalog before and after each test, so one
 * test's catalog::apply cannot leak into another.
 */
#include "halmo_client/addcam.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "halmo_client/catalog.hpp"

namespace {

namespace addcam = halmo_client::addcam;
namespace wizard = halmo_client::addcam::wizard;
namespace catalog = halmo_client::catalog;
namespace native = halmo_client::native;
namespace proto = halmo_proto::catalog;
using addcam::Family;
using addcam::Method;
using addcam::Model;
using addcam::Step;
using halmo_proto::wifi::WifiNet;
using halmo_proto::wifi::WifiSec;

// The catalog is process-wide state, so it is reset on both sides of every test.
class AddcamTest : public ::testing::Test {
 protected:
  void SetUp() override { catalog::reset(); }
  void TearDown() override { catalog::reset(); }
};

// Builds a catalog entry; unless stated, it has WiFi and no LAN.
proto::CatalogModel entry(std::string prefix, std::string name, bool tile, bool wifi = true, bool lan = false) {
  proto::CatalogModel m;
  m.prefix = std::move(prefix);
  m.name = std::move(name);
  m.wifi = wifi;
  m.lan = lan;
  m.tile = tile;
  return m;
}

std::vector<std::string> names(const std::vector<Model>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.name);
  return out;
}

std::optional<std::string> code_of(const std::optional<Model>& m) {
  return m ? std::optional<std::string>(m->code) : std::nullopt;
}

TEST_F(AddcamTest, BuiltinCodes) {
  struct Case {
    const char* code;
    std::optional<std::string> want;
  };
  // Lookup trims spaces, ignores case and returns the upper-case code; an extra suffix or empty
  // input finds nothing.
  const Case cases[] = {
      {" m610 ", "M610"}, {"M610", "M610"}, {"m512pt", "M512PT"}, {"M610X", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(code_of(addcam::builtin(c.code)), c.want) << c.code;
  const Model second = *addcam::builtin("m610");
  EXPECT_EQ(second.family, Family(Family::M610));
  EXPECT_EQ(second.button, "RESET");
  EXPECT_EQ(second.hold_secs, 5);
  EXPECT_TRUE(second.wifi);
  EXPECT_FALSE(second.lan);
  EXPECT_EQ(second.band, addcam::CatBand::G5);
}

TEST_F(AddcamTest, ModelListsFollowTheCatalog) {
  // Without a catalog, known() holds a fourth built-in, M480KD, that models() leaves out.
  EXPECT_EQ(names(addcam::models()), (std::vector<std::string>{"M512RA", "M610", "M512PT"}));
  EXPECT_EQ(names(addcam::known()), (std::vector<std::string>{"M512RA", "M610", "M512PT", "M480KD"}));

  // The catalog renames M480KD and M512RA, gives M512RA LAN, and adds Q900 as a tile and Q100 as a
  // non-tile.
  ASSERT_TRUE(catalog::apply(proto::Catalog{
      "", {entry("M480KD", "Bốn", true), entry("M512RA", "Một", false, true, true), entry("Q900", "Mới", true),
           entry("Q100", "Ẩn", false)}}));
  // Renamed built-ins keep their places and catalog-only models follow. Only the non-tile Q100 is
  // left out of models(), and M480KD appears once it is a tile.
  EXPECT_EQ(names(addcam::models()), (std::vector<std::string>{"Một", "M610", "M512PT", "Bốn", "Mới"}));
  EXPECT_EQ(names(addcam::known()), (std::vector<std::string>{"Một", "M610", "M512PT", "Bốn", "Mới", "Ẩn"}));
  // current() gives a built-in its catalog name while its family stays the built-in one.
  const Model first = addcam::current(*addcam::builtin("M512RA"));
  EXPECT_EQ(first.name, "Một");
  EXPECT_EQ(first.family, Family(Family::M512ra));
  // Catalog families are keyed by prefix, trimmed and case-folded.
  EXPECT_EQ(Family::of_key(" Q900 "), Family::catalog("q900"));
  EXPECT_EQ(Family::catalog("q100").model()->name, "Ẩn");
  EXPECT_EQ(code_of(addcam::model_of("q900-1234")), "Q900");
}

TEST_F(AddcamTest, NamingAModel) {
  // The model is the part before the dash, and only at the start; model_of_id also trims and drops
  // a "proj/" project part.
  EXPECT_EQ(code_of(addcam::model_of("m512ra-64f4")), "M512RA");
  EXPECT_EQ(code_of(addcam::model_of("x-m512ra-64f4")), std::nullopt);
  EXPECT_EQ(code_of(addcam::model_of_id(" proj/m610-0a0b ")), "M610");

  struct Case {
    const char* route;
    std::optional<Family> want;
  };
  // Only the query after "#...?" is read, and parameter names must match exactly. Values are
  // trimmed and case-folded but not percent-decoded, and the first recognised model wins, so an
  // unknown one is skipped.
  const Case cases[] = {
      {"#/them-thiet-bi/wifi?model=M610", Family(Family::M610)},
      {"#/x?a=1&model= m512pt &model=m610", Family(Family::M512pt)},
      {"#/x?model=zzz&model=m610", Family(Family::M610)},
      {"model=m610", std::nullopt},
      {"#/x?model=m%36%310", std::nullopt},
      {"#/x?amodel=m610", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(addcam::model_of_query(c.route), c.want) << c.route;
  EXPECT_EQ(wizard::family_of_query("#/x?model=m512pt"), std::nullopt);  // wired only
  EXPECT_EQ(wizard::family_of_query("#/x?model=m512ra"), Family(Family::M512ra));
  // The wizard lookups return nothing for M512PT and M480KD, which the plain lookups accept; a
  // "halmo/" project part is dropped.
  EXPECT_EQ(wizard::family_of_id("m480kd-0000"), std::nullopt);
  EXPECT_EQ(wizard::family_of_id("halmo/m610-0000"), Family(Family::M610));
}

TEST_F(AddcamTest, MethodsAndSteps) {
  const Model first = *addcam::builtin("m512ra");
  const Model second = *addcam::builtin("m610");
  const Model fourth = *addcam::builtin("m480kd");
  // The flag changes the verdict: M512RA gets Wired without it and nothing with it, M610 gets Wifi
  // either way, and M480KD never gets a method.
  EXPECT_EQ(addcam::methods(first), (std::vector<Method>{Method::Wired, Method::Wifi}));
  EXPECT_EQ(addcam::guide_method(first, false), Method::Wired);
  EXPECT_EQ(addcam::guide_method(first, true), std::nullopt);
  EXPECT_EQ(addcam::guide_method(second, true), Method::Wifi);
  EXPECT_EQ(addcam::guide_method(second, false), Method::Wifi);
  EXPECT_EQ(addcam::guide_method(fourth, false), std::nullopt);

  const auto guide = wizard::guide_steps(Family::M512ra);
  ASSERT_EQ(guide.size(), 3u);
  EXPECT_EQ(guide.back().text, "Chờ đèn xanh lá nháy.");
  EXPECT_EQ(addcam::steps(Family::M512pt, false).front(), (Step{"Cắm dây mạng vào camera.", Step::Marker::Cable}));
  EXPECT_TRUE(addcam::steps(Family::M480kd, true).empty());

  // The LED marker depends on family and step: M610's third WiFi step is Blinking, its second
  // None, M512RA's second wired step Lit, M512PT's None.
  const auto wifi610 = addcam::steps(Family::M610, true);
  EXPECT_EQ(addcam::step_led(Family::M610, wifi610[2]), addcam::StepLed::Blinking);
  EXPECT_EQ(addcam::step_led(Family::M610, wifi610[1]), addcam::StepLed::None);
  EXPECT_EQ(addcam::step_led(Family::M512ra, addcam::steps(Family::M512ra, false)[1]), addcam::StepLed::Lit);
  EXPECT_EQ(addcam::step_led(Family::M512pt, addcam::steps(Family::M512pt, false)[1]), addcam::StepLed::None);

  const auto legend = addcam::led_legend(Family::M610);
  ASSERT_EQ(legend.size(), 4u);
  EXPECT_EQ(legend[3].first, (addcam::Led{true, addcam::Led::Colour::Blue}));
  EXPECT_EQ(legend[3].second, "Mất mạng");
  EXPECT_TRUE(addcam::led_legend(Family::M480kd).empty());

  // Only M610 with the flag links to the WiFi page; M512RA goes to the guide page even with it.
  // The model is lower-cased in the query.
  EXPECT_EQ(addcam::tile_href(Family::M610, true), "#/them-thiet-bi/wifi?model=m610");
  EXPECT_EQ(addcam::tile_href(Family::M610, false), "#/them-thiet-bi/huong-dan?model=m610");
  EXPECT_EQ(addcam::tile_href(Family::M512ra, true), "#/them-thiet-bi/huong-dan?model=m512ra");
}

TEST_F(AddcamTest, IdHints) {
  struct Case {
    const char* typed;
    const char* text;
    bool complete;
  };
  // Cases run from short to complete to overlong: short ids count missing characters, and
  // uppercase hex, spaces and a project part are accepted. Too many or non-hex characters get the
  // suffix rule, an unknown model or no dash gets the format hint, and blank input or a bare
  // project gets the intro hint.
  const Case cases[] = {
      {"m610-64f", "Camera M610: còn 1 ký tự.", false},
      {"m610-64F4", "Camera M610", true},
      {" proj/M610-64f4 ", "Camera M610", true},
      {"m610-", "Camera M610: còn 4 ký tự.", false},
      {"m610-64f4a", "Camera M610: sau dấu - là 4 ký tự 0-9, a-f.", false},
      {"m610-64g4", "Camera M610: sau dấu - là 4 ký tự 0-9, a-f.", false},
      {"x999-64f4", "Dạng m610-64f4: dòng camera, dấu -, 4 ký tự.", false},
      {"m610", "Dạng m610-64f4: dòng camera, dấu -, 4 ký tự.", false},
      {"  ", "Dạng m610-64f4, in trên tem. Dán được cả chuỗi mã QR.", false},
      {"proj/", "Dạng m610-64f4, in trên tem. Dán được cả chuỗi mã QR.", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(addcam::id_hint(c.typed), (std::pair<std::string, bool>{c.text, c.complete})) << c.typed;
}

TEST_F(AddcamTest, Names) {
  // The model is upper-cased and the dash removed from the id suffix ("ab-1" gives "AB1"). With no
  // id only the model shows, and "zz" with "é" yields plain "Camera".
  EXPECT_EQ(addcam::default_name(std::string("M512RA"), "m512ra-64f4"), "Camera M512RA 64F4");
  EXPECT_EQ(addcam::default_name(std::nullopt, "ab-1"), "Camera AB1");
  EXPECT_EQ(addcam::default_name(std::nullopt, ""), "Camera");
  EXPECT_EQ(addcam::default_name(std::string("m610"), ""), "Camera M610");
  EXPECT_EQ(addcam::default_name(std::string("zz"), "é"), "Camera");
  // A custom name is kept trimmed, but "halm" and "Cam halmo" fall back to the default name.
  EXPECT_EQ(addcam::display_name("  HALMO bếp ", std::nullopt, "ab-1"), "HALMO bếp");
  EXPECT_EQ(addcam::display_name("halm", std::nullopt, "ab-1"), "Camera AB1");
  EXPECT_EQ(addcam::display_name("Cam halmo", std::nullopt, "ab-1"), "Camera AB1");
}

TEST(AddcamWizard, CameraIds) {
  // Project "HALMO" yields the bare uid; any other project is lower-cased and joined with "/".
  EXPECT_EQ(wizard::camera_id("HALMO", "m610-0a0b"), "m610-0a0b");
  EXPECT_EQ(wizard::camera_id("Proj", "Cam"), "proj/Cam");
  // same_camera trims the typed id, but the uid comparison is case-sensitive.
  EXPECT_TRUE(wizard::same_camera(" m610-0a0b ", "HALMO", "m610-0a0b"));
  EXPECT_FALSE(wizard::same_camera("M610-0A0B", "halmo", "m610-0a0b"));
  native::FoundCamera cam;
  cam.project = "halmo";
  cam.uid = "m610-0a0b";
  EXPECT_TRUE(wizard::seen_on_lan({cam}, "m610-0a0b"));
  EXPECT_FALSE(wizard::seen_on_lan({cam}, "m610-0a0c"));

  using wizard::Hello;
  // The last argument matters only when the hello carries no id: true continues, false reports
  // NotInAccount. A different id is OtherCamera either way.
  EXPECT_EQ(wizard::after_hello(std::string("m610-0a0b"), "halmo", "m610-0a0b", false), Hello::Continue);
  EXPECT_EQ(wizard::after_hello(std::string("m610-0a0c"), "halmo", "m610-0a0b", true), Hello::OtherCamera);
  EXPECT_EQ(wizard::after_hello(std::nullopt, "halmo", "m610-0a0b", true), Hello::Continue);
  EXPECT_EQ(wizard::after_hello(std::nullopt, "halmo", "m610-0a0b", false), Hello::NotInAccount);
}

TEST(AddcamWizard, AfterSend) {
  using Kind = wizard::Sent::Kind;
  using Result = std::variant<native::SetupAck, native::LanError>;
  auto refused = [](std::optional<std::string> reason) { return Result(native::SetupAck{false, std::move(reason)}); };
  struct Case {
    Result result;
    Kind kind;
    bool acked;
    std::optional<std::string> text;
  };
  // Reason codes match only in lower case; unknown or missing reasons get the generic retry text.
  // NoAnswer counts as sent but not acknowledged.
  const Case cases[] = {
      {native::SetupAck{true, std::nullopt}, Kind::Sent, true, std::nullopt},
      {refused("psk_sai"), Kind::Retry, false, "Tên hoặc mật khẩu WiFi không hợp lệ."},
      {refused("dang_ban"), Kind::Retry, false, "Camera đang bận. Thử lại sau ít phút."},
      {refused("hong_goi"), Kind::Retry, false, "Camera không đọc được dữ liệu. Thử lại."},
      {refused("het_khoa"), Kind::Restart, false, "Phiên cài đặt đã hết hạn. Làm lại từ đầu."},
      {refused("HET_KHOA"), Kind::Retry, false, "Cài đặt chưa thành công."},
      {refused(std::nullopt), Kind::Retry, false, "Cài đặt chưa thành công."},
      {native::LanError(native::LanError::NoAnswer), Kind::Sent, false, std::nullopt},
      {native::LanError(native::LanError::NotJoined), Kind::Restart, false,
       "Điện thoại đã rời WiFi của camera. Làm lại từ bước đèn nháy."},
      {native::LanError(native::LanError::NotStarted), Kind::Restart, false, "Chưa nối với WiFi của camera."},
      {native::LanError(native::LanError::Crypto), Kind::Retry, false, "Không mã hoá được dữ liệu. Thử lại."},
      {native::LanError(native::LanError::BadInput), Kind::Retry, false, "Thông tin nhập chưa hợp lệ."},
      {native::LanError(native::LanError::NoSocket), Kind::Retry, false, "Không gửi được tới camera. Thử lại."},
  };
  // The index goes into the failure message because variant results do not print.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    EXPECT_EQ(wizard::after_send(c.result), (wizard::Sent{c.kind, c.acked, c.text})) << "case " << i;
  }
}

TEST(AddcamWizard, WaitedText) {
  struct Case {
    std::uint32_t s;
    const char* want;
  };
  // Seconds alone below a minute, whole minutes without a seconds part, and minutes still at an
  // hour.
  const Case cases[] = {{0, "Đã chờ 0 giây"},     {59, "Đã chờ 59 giây"},      {60, "Đã chờ 1 phút"},
                        {61, "Đã chờ 1 phút 1 giây"}, {3600, "Đã chờ 60 phút"}};
  for (const auto& c : cases) EXPECT_EQ(wizard::waited_text(c.s), c.want) << c.s;
}

TEST(AddcamWizard, NetRowsCarryTheirBands) {
  const auto wpa = WifiSec(WifiSec::Wpa);
  // "Nha" appears on two bands and the open "Mo" network is listed too.
  const std::vector<WifiNet> nets = {
      {"Nha", -60, wpa, 2412}, {"Nha", -70, wpa, 5180}, {"Hi", -50, wpa, 5925},
      {"Sau", -40, wpa, 6115}, {"Ba", -40, wpa, 3000}, {"Mo", -40, WifiSec(WifiSec::Open), 2437},
  };
  std::vector<std::string> labels;
  for (const auto& row : wizard::net_rows(nets)) labels.push_back(row.label());
  // The two "Nha" rows merge into one showing both bands. Rows sort strongest first with ties in
  // input order, but the open network comes last. 5925 MHz reads as 5 GHz, while 6115 and 3000 MHz
  // name no band.
  EXPECT_EQ(labels, (std::vector<std::string>{
                        "Sau, sóng mạnh, có mật khẩu",
                        "Ba, sóng mạnh, có mật khẩu",
                        "Hi, sóng mạnh, 5 GHz, có mật khẩu",
                        "Nha, sóng khá, 2,4 và 5 GHz, có mật khẩu",
                        "Mo, sóng mạnh, 2,4 GHz, Chưa hỗ trợ mạng không mật khẩu",
                    }));
}

}  // namespace
