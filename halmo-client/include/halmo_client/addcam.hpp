// What the add-camera screens decide: which camera models exist (four built
// into the app, overridden or extended by the server's catalog), how each is
// set up (wired or over Wi-Fi, its steps, light legend and reset button),
// what a typed camera id or a route's query names, the default name of a new
// camera, and, in `wizard`, the outcome of each stage of the Wi-Fi set-up:
// the camera's greeting, the networks it sees, the answer to the sealed
// credentials and the wait until it shows up on the local network. Pure
// functions of their arguments and of the installed catalog.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_client/native.hpp"
#include "halmo_proto/catalog.hpp"
#include "halmo_proto/wifi.hpp"

namespace halmo_client::addcam {

using halmo_proto::catalog::CatBand;

struct Model;

// A camera family: one of the four built in, or a catalog family that
// carries its own key (the catalog model's code in ASCII lower case).
struct Family {
  enum class Kind : std::uint8_t { M512ra, M610, M512pt, M480kd, Catalog };
  using enum Kind;
  Kind kind = M512ra;
  std::string catalog_key;  // only for `Catalog`

  Family() = default;
  Family(Kind k) : kind(k) {}
  static Family catalog(std::string key) {
    Family f(Catalog);
    f.catalog_key = std::move(key);
    return f;
  }

  // "m512ra", "m610", "m512pt", "m480kd", or the catalog key.
  std::string_view key() const;
  // For a catalog family the catalog's model of this key (also one a newer
  // catalog dropped), otherwise the first known model of the family; none
  // only for a catalog key never installed.
  std::optional<Model> model() const;
  // The family of the first known model whose key equals the trimmed text,
  // ASCII letter case ignored.
  static std::optional<Family> of_key(std::string_view key);

  friend bool operator==(const Family&, const Family&) = default;
};

// One camera model; the catalog builds the same record.
struct Model {
  Family family;
  std::string code;    // upper case
  std::string name;
  std::string image;   // the picture's path in the page's files
  std::string button;  // the reset button's label; may be empty
  bool has_reset = false;
  std::uint8_t hold_secs = 0;  // seconds to hold the reset button
  bool wifi = false;           // can be set up over Wi-Fi
  bool lan = false;            // can be set up wired
  CatBand band = CatBand::G24;

  friend bool operator==(const Model&, const Model&) = default;
};

enum class Method : std::uint8_t { Wired, Wifi };

// One set-up step; the marker tells the page which picture goes with it.
struct Step {
  enum class Marker : std::uint8_t { Reset = 0, Light = 1, Cable = 2 };
  std::string text;
  std::optional<Marker> marker;

  friend bool operator==(const Step&, const Step&) = default;
};

// A state of the camera's light.
struct Led {
  enum class Colour : std::uint8_t { Green, Red, Blue };
  bool blink = false;
  Colour colour = Colour::Green;

  friend bool operator==(const Led&, const Led&) = default;
};

// The light a step shows.
enum class StepLed : std::uint8_t { None, Lit, Blinking };

// The built-in model with this code (trimmed, any ASCII case), or none.
std::optional<Model> builtin(std::string_view code);
// The catalog's model of the model's family when the catalog has one.
Model current(const Model& model);
// `current` of the four built-in models, then every catalog-family model of
// the catalog, in catalog order.
std::vector<Model> known();
// The models offered as tiles: the first three built-in ones, the fourth
// only when the catalog gives it a tile, then the catalog-family models
// with a tile.
std::vector<Model> models();

// The first known model whose code begins the trimmed, upper-cased text.
std::optional<Model> model_of(std::string_view text);
// `model_of` of the id's part after its last "/".
std::optional<Model> model_of_id(std::string_view camera_id);
// The family named by the first "model=" parameter after the first "?"
// whose trimmed value is a known family key; nothing is percent-decoded.
std::optional<Family> model_of_query(std::string_view route);

// Wired when `lan`, then Wi-Fi when `wifi`.
std::vector<Method> methods(const Model& model);
// The only method; none without any; with both, none when Wi-Fi set-up on
// the local network is available (the user chooses), else wired.
std::optional<Method> guide_method(const Model& model, bool lan_wifi_setup);
// The wired steps, or the Wi-Fi steps of the family (a catalog family's
// come from its catalog row, empty without one).
std::vector<Step> steps(const Family& family, bool wifi);
// For the first two built-in families, a light step blinks when its text
// says "nháy" and is lit otherwise; no light in every other case.
StepLed step_led(const Family& family, const Step& step);
// What the first two built-in families' lights mean; empty for the others.
std::vector<std::pair<Led, std::string>> led_legend(const Family& family);
// "#/them-thiet-bi/wifi" for a Wi-Fi-only model when Wi-Fi set-up on the
// local network is available, else "#/them-thiet-bi/huong-dan"; then
// "?model=" and the family key.
std::string tile_href(const Family& family, bool lan_wifi_setup);

// A hint on a typed camera id (family key, "-", four hex digits, with an
// optional "project/" in front) and whether it is complete.
std::pair<std::string, bool> id_hint(std::string_view typed);
// "Camera", the model's name when the text names one, and the uid's last
// four ASCII letters and digits in upper case, separated by spaces.
std::string default_name(const std::optional<std::string>& model_text, std::string_view uid);
// The trimmed reported name when it is at least 5 bytes and starts with
// "halmo" in any case; the default name otherwise.
std::string display_name(std::string_view reported, const std::optional<std::string>& model_text,
                         std::string_view uid);

namespace wizard {

// The band of a network in range.
enum class Band : std::uint8_t { G24, G5, Both };

// One network offered to the new camera.
struct NetRow {
  std::string ssid;
  std::string level_text;
  bool secured = false;
  std::uint8_t level = 1;
  std::optional<Band> band;

  // "{ssid}, sóng {level}", the band when known, then "có mật khẩu" or
  // "Chưa hỗ trợ mạng không mật khẩu".
  std::string label() const;
  friend bool operator==(const NetRow&, const NetRow&) = default;
};

// How the greeting went.
enum class Hello : std::uint8_t { Continue, NotInAccount, OtherCamera };

// What sending the credentials led to.
struct Sent {
  enum class Kind : std::uint8_t { Sent, Retry, Restart };
  Kind kind = Kind::Sent;
  bool acknowledged = false;        // only for `Sent`
  std::optional<std::string> text;  // for `Retry` and `Restart`

  friend bool operator==(const Sent&, const Sent&) = default;
};

// The device id of a camera: `claim_uid` of the project in lower case and the uid.
std::string camera_id(std::string_view project, std::string_view uid);
// The camera's id equals the trimmed device id exactly.
bool same_camera(std::string_view device_id, std::string_view project, std::string_view uid);
bool seen_on_lan(const std::vector<native::FoundCamera>& found, std::string_view device_id);
// With an expected id, whether that camera answered; without one, whether
// the camera that answered is in the account.
Hello after_hello(const std::optional<std::string>& expected_id, std::string_view project, std::string_view uid,
                  bool in_account);
// The outcome of setup_wifi: an acknowledgement or a local-network error.
Sent after_send(const std::variant<native::SetupAck, native::LanError>& result);
// "Đã chờ 59 giây", "Đã chờ 1 phút", "Đã chờ 1 phút 1 giây".
std::string waited_text(std::uint32_t seconds);
// The family of the id's model, only when it can be set up over Wi-Fi.
std::optional<Family> family_of_id(std::string_view camera_id);
// The family of the route's query, only when it can be set up over Wi-Fi.
std::optional<Family> family_of_query(std::string_view route);
// The Wi-Fi steps without a last step about the QR code.
std::vector<Step> guide_steps(const Family& family);
// The camera's networks as the Wi-Fi screen lists them, each with the
// bands seen under its name (2400–2500 MHz, 4900–6000 MHz).
std::vector<NetRow> net_rows(const std::vector<halmo_proto::wifi::WifiNet>& nets);

}  // namespace wizard

}  // namespace halmo_client::addcam
