// On-camera detection models: the object-detection models a camera runs on
// its AI chip, how the server asks it to install, choose or remove one or to
// switch detection on or off (the command "det"), the words with which the
// camera refuses, and the state it reports (the event tagged "det"). The page
// names a model after its file and cleans its class labels with the text
// helpers here before it uploads the file to the server.
//
// Unlike the other camera features, these records are read by one strict
// reader: a field of the wrong kind refuses the whole record. Only the flags
// "bat" and "chay" are lenient.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "halmo_proto/device_msg.hpp"
#include "halmo_proto/json.hpp"

namespace halmo_proto::detect {

inline constexpr std::string_view kCmdName = "det";
inline constexpr std::string_view kTag = "det";

inline constexpr std::size_t kMaxNameBytes = 32;
inline constexpr std::size_t kClipBytes = 64;
inline constexpr std::size_t kMaxModels = 32;
inline constexpr std::size_t kMaxCounts = 80;
inline constexpr std::uint64_t kMinModelBytes = 65'536;      // 64 KiB
inline constexpr std::uint64_t kMaxModelBytes = 33'554'432;  // 32 MiB
inline constexpr std::size_t kMaxLabelsBytes = 30'976;
inline constexpr std::size_t kMaxLabels = 128;
inline constexpr std::size_t kMaxLabelChars = 60;

// One installed model.
struct DetModel {
  std::string ten;
  std::uint64_t kb = 0;      // file size in kilobytes
  std::uint32_t so_lop = 0;  // number of classes
  std::optional<std::uint32_t> npu_ms;

  // "ten" a string; "kb" and "so_lop" read as 0 when missing; "npu_ms"
  // missing or null is absent. A wrong kind refuses the model.
  static std::optional<DetModel> from_json(const json::Json& j);
  // {"kb":..,"npu_ms":..,"so_lop":..,"ten":..}
  json::Json to_json_value() const;

  friend bool operator==(const DetModel&, const DetModel&) = default;
};

using Counts = std::map<std::string, std::uint32_t, std::less<>>;

// The reported detection state. After `tidy`: `ref` and `model` at most 64
// bytes (`model` never empty), at most 80 counts with names of at most 64
// bytes, at most 32 models.
struct DetState {
  std::optional<std::string> ref;
  std::optional<bool> bat;   // detection is switched on
  std::optional<bool> chay;  // the detector is running
  std::optional<std::string> model;  // the model in use
  std::optional<std::uint32_t> npu_ms;
  std::optional<Counts> counts;  // objects per class
  std::vector<DetModel> models;  // always present, possibly empty

  // The strict reader: "ref" and "model" absent, null or strings; "bat" and
  // "chay" through `flag`; "npu_ms" absent, null or a 32-bit count; "counts"
  // absent, null or an object of 32-bit counts; "models" absent or an array
  // of models. Other keys are ignored; a repeated key refuses the record.
  static std::optional<DetState> from_json(const json::Json& j);
  // The camera's detection program output: one JSON object with "ok" the
  // integer 1, read strictly, `ref` dropped, then tidied.
  static std::optional<DetState> from_script(std::string_view output);
  // The event as the server reads it: strictly, or when that fails a state
  // holding only the event's "ref"; tidied either way. Never fails.
  static DetState from_map(const json::Json& obj);
  // Cuts `ref`, `model` and model names to 64 bytes, drops an empty `model`,
  // keeps the first 32 models and the 80 smallest class names of at most 64
  // bytes.
  static DetState tidy(DetState state);

  // Keys in byte order, "models" always written, "t" "det". Writes the state
  // as it is; it does not tidy.
  std::string to_json() const;

  friend bool operator==(const DetState&, const DetState&) = default;
};

// The install request.
struct DetAdd {
  std::string url;        // an https address the camera fetches the file from
  std::uint64_t size = 0;  // bytes, 64 KiB to 32 MiB
  std::string sha256;     // 64 lower-case hexadecimal digits
  std::string ten;        // a valid model name
  std::string nhan;       // class labels, one per line; at most 30,976 bytes, may be empty

  // All five fields required: four strings and "size" a non-negative integer.
  static std::optional<DetAdd> from_json(const json::Json& j);
  // {"url":..,"size":..,"sha256":..,"ten":..,"nhan":..}
  json::Json to_json_value() const;

  friend bool operator==(const DetAdd&, const DetAdd&) = default;
};

struct DetOp {
  struct Use {  // make this model the one in use
    std::string ten;
    friend bool operator==(const Use&, const Use&) = default;
  };
  struct Rm {  // remove this model
    std::string ten;
    friend bool operator==(const Rm&, const Rm&) = default;
  };
  struct Bat {  // switch detection on or off
    bool bat = false;
    friend bool operator==(const Bat&, const Bat&) = default;
  };
  using Add = DetAdd;

  std::variant<Use, Rm, Bat, Add> v;

  // "op" one of "use", "rm", "bat", "add" exactly, and that operation's
  // fields with the right kinds; other keys are ignored here. Ranges and
  // names are checked by `is_valid`.
  static std::optional<DetOp> from_json(const json::Json& j);
  // "op" first, then the operation's fields.
  json::Json to_json_value() const;
  std::string to_json() const;

  // The command "det" with `id` unchanged: every entry of the JSON form
  // becomes a param, "op" among them.
  device_msg::Cmd to_cmd(std::string id) const;
  // The camera's reading: a whole Float from 0 up to 10^12 stands for an
  // integer; a param the operation does not use, or an operation that fails
  // `is_valid`, refuses the command.
  static std::optional<DetOp> from_cmd(const device_msg::Cmd& cmd);

  // Names for use and removal; for an install also an https address
  // `parse_https_url` accepts, the size range, the digest form and the size
  // of the labels.
  bool is_valid() const;

  friend bool operator==(const DetOp&, const DetOp&) = default;
};

// "use", "rm", "bat", "add".
std::string_view op_word(const DetOp& op);

// The body with which the page uploads a model file to the server.
struct DetUpload {
  std::string ten;
  std::string nhan;
  std::string file_b64;  // the model file, standard Base64

  // All three fields required as strings.
  static std::optional<DetUpload> from_json(const json::Json& j);
  // {"ten":..,"nhan":..,"file_b64":..}
  json::Json to_json_value() const;
  std::string to_json() const;

  friend bool operator==(const DetUpload&, const DetUpload&) = default;
};

// Why the camera refused an operation.
enum class DetErr : std::uint8_t {
  BadName,         // "ten_khong_hop_le"
  DuplicateName,   // "trung_ten"
  WontRun,         // "model_khong_chay"
  LabelMismatch,   // "nhan_khong_khop"
  NoSuchModel,     // "khong_co_model"
  InUse,           // "dang_dung"
  WriteFailed,     // "khong_ghi_duoc"
  DownloadFailed,  // "tai_hong"
};

std::string_view word(DetErr err);
// The refusal text up to its first ":" must be one of the words exactly; an
// unknown word is no refusal kind at all.
std::optional<DetErr> parse_det_err(std::string_view text);
// The two counts of "nhan_khong_khop:<n>:<m>", in the order written; text
// after a further ":" is ignored.
std::optional<std::pair<std::uint32_t, std::uint32_t>> label_mismatch(std::string_view text);

// A model name suggested by a file name or path: the last component without
// ".rknn"/".RKNN", lower-cased, every other character a single "_", no "_"
// at the ends, at most 32 characters. Empty when nothing usable is left.
std::string name_from_file(std::string_view file_name);
// 1 to 32 bytes of "a"-"z", "0"-"9", "_" and "-".
bool name_ok(std::string_view name);
// 64 characters of "0"-"9" and "a"-"f".
bool sha256_ok(std::string_view digest);
// Cuts `text` to at most 64 bytes at a character boundary.
void clip(std::string& text);
// The labels of a labels text: one per line, control characters, '"' and
// '\' removed, blanks trimmed, empty lines dropped, each cut to 60
// characters, at most 128. A malformed UTF-8 byte reads as U+FFFD.
std::vector<std::string> clean_labels(std::string_view text);
// A flag field of the state: true/false, or a non-negative integer (0 is
// false); nothing for any other value.
std::optional<bool> flag(const json::Json& j);

}  // namespace halmo_proto::detect
