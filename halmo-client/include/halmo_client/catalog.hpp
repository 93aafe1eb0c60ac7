// The installed device catalog: the camera models the server describes in
// addition to the four built into the app. The page installs the copy it
// keeps in browser storage ("halmo.catalog"), then the server's answer to
// "/v1/catalog". Rows and models handed out stay valid after a later
// install; models of catalog families are kept for good, so a family that a
// newer catalog dropped still finds its model. One state per thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_client/addcam.hpp"
#include "halmo_proto/catalog.hpp"

namespace halmo_client::catalog {

using addcam::Family;
using addcam::Model;
using addcam::Step;

// One installed catalog model.
struct Row {
  std::shared_ptr<const std::vector<Step>> steps;  // empty without a hold time
  std::shared_ptr<const Model> model;
  bool white = false;  // white light
  bool tile = false;   // its own tile in the model list
};

// Installs a catalog: false, changing nothing, when its version is not empty
// and already installed. Entries that `check` refuses are skipped, and so is
// a later entry of a code already taken. An entry with a built-in code keeps
// the built-in family, code and (without its own) picture.
bool apply(const halmo_proto::catalog::Catalog& catalog);
// The installed rows, in catalog order.
std::vector<Row> rows();
// The first row whose model is of this family.
std::optional<Row> row_of(const Family& family);
// The model of this family among the rows, else the newest catalog-family
// model of any install.
std::optional<Model> other_model(const Family& family);
// The row whose code is the longest prefix of the board text (trimmed and
// upper case by the caller; bytes compared exactly); the later row at equal length.
std::optional<Row> row_of_board(std::string_view board);
std::string version();
// "Cắm điện cho camera.", "Giữ nút {button} {hold} giây." (the reset
// marker), "Chờ camera phát WiFi cài đặt.", "Quét mã QR trên tem.".
std::vector<Step> generic_steps(std::string_view button, std::uint8_t hold_secs);

// Empties the state; for tests.
void reset();

}  // namespace halmo_client::catalog
