// The AI detection page of a camera: the value of the camera's AI settings
// row, the live count of people, the typed sensitivity, the one-field change
// requests, and the messages for refused commands. The records are the
// protocol's (halmo_proto/ai.hpp and the REST view in halmo_proto/api.hpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "halmo_proto/ai.hpp"
#include "halmo_proto/api.hpp"

namespace halmo_client::ai {

// What the AI page's form holds.
struct AiForm {
  bool enabled = false;  // detection switched on
  bool person = false;   // people are detected
  bool pet = false;      // pets are detected
  std::optional<std::uint32_t> people;  // how many people the camera sees now
  friend bool operator==(const AiForm&, const AiForm&) = default;
};

// "Tắt" when switched off, "" when the camera has not said; when on, the
// kinds detected ("Người", "Thú cưng", joined by ", "), or "Bật" for none.
// A kind not reported counts as not selected.
std::string ai_value(const halmo_proto::api::AiView& view);
// While people are detected and counted: "Lúc này không thấy người nào" or
// "Đang thấy {n} người".
std::optional<std::string> people_text(const AiForm& form);
// A typed sensitivity: trimmed, an optional "+" and decimal digits up to
// 255, accepted from 1 to 100.
std::optional<std::uint8_t> sens_from_input(std::string_view typed);

// A change of the sensitivity alone, held to 1 to 100.
halmo_proto::ai::AiSet patch_sens(std::uint8_t sens);
// A change of the zone alone; no points is the whole frame.
halmo_proto::ai::AiSet patch_zone(halmo_proto::ai::Zone zone);

// The codes and camera refusals of the AI settings (codes exact, details
// trimmed), every other failure through camcfg::error_text.
std::string error_text(std::uint16_t status, std::string_view code, std::string_view detail,
                       std::optional<std::uint64_t> retry_after);

}  // namespace halmo_client::ai
