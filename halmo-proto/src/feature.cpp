/*
 * Holds helpers shared by the feature modules: matching state events by their t tag, typed getters
 * over JSON objects, a StateWriter for state objects, and getters over command params. Each getter
 * gives nullopt for an absent key, a wrong type or an out-of-range value, so callers cannot tell
 * these apart. whole_number and unsigned_number also accept floats that are whole numbers, under a
 * bound the caller gives.
 */
#include "halmo_proto/feature.hpp"

#include <cmath>
#include <utility>

namespace halmo_proto::feature {

// ---- State events ----

std::optional<json::Json> event_object(std::string_view bytes, std::string_view tag) {
  // Non-object JSON, a missing t, or a t that is not exactly the expected text each give nullopt.
  auto parsed = json::parse(bytes);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json::Json* t = parsed->find("t");
  if (t == nullptr) return std::nullopt;
  const std::string* word = t->as_string();
  if (word == nullptr || *word != tag) return std::nullopt;
  return parsed;
}

std::optional<std::string> ref_field(const json::Json& obj) {
  // A ref longer than kMaxRefBytes is refused outright, not clipped.
  auto s = string_field(obj, "ref");
  if (!s || s->size() > kMaxRefBytes) return std::nullopt;
  return s;
}

std::optional<std::uint64_t> uint_field(const json::Json& obj, std::string_view key, std::uint64_t lo,
                                        std::uint64_t hi) {
  const json::Json* j = obj.find(key);
  if (j == nullptr) return std::nullopt;
  // as_u64 takes integers only (5.0 is a real) and refuses negative ones.
  auto n = j->as_u64();
  if (!n || *n < lo || *n > hi) return std::nullopt;
  return n;
}

std::optional<std::int64_t> int_field(const json::Json& obj, std::string_view key, std::int64_t lo,
                                      std::int64_t hi) {
  const json::Json* j = obj.find(key);
  if (j == nullptr) return std::nullopt;
  // Both bounds are inclusive, as in uint_field.
  auto n = j->as_i64();
  if (!n || *n < lo || *n > hi) return std::nullopt;
  return n;
}

std::optional<bool> flag_field(const json::Json& obj, std::string_view key) {
  const json::Json* j = obj.find(key);
  if (j == nullptr) return std::nullopt;
  // Only a JSON bool is accepted; 0 and 1 give nullopt here.
  return j->as_bool();
}

std::optional<std::string> string_field(const json::Json& obj, std::string_view key) {
  const json::Json* j = obj.find(key);
  if (j == nullptr) return std::nullopt;
  const std::string* s = j->as_string();
  if (s == nullptr) return std::nullopt;
  return *s;
}

// t goes in first like any other member, so a later add of "t" replaces it rather than repeating
// the key.
StateWriter::StateWriter(std::string_view tag) { members_.emplace_back("t", json::Json(tag)); }

StateWriter& StateWriter::add(std::string_view key, json::Json value) {
  // A state is a map: adding a key again replaces its value.
  for (auto& [k, v] : members_) {
    if (k == key) {
      v = std::move(value);
      return *this;
    }
  }
  members_.emplace_back(std::string(key), std::move(value));
  return *this;
}

std::string StateWriter::str() const { return json::write(json::Json(json::sorted(members_))); }

// ---- Command params ----

const value::Value* param(const device_msg::Cmd& cmd, std::string_view key) {
  // Returns a pointer into cmd.params, valid only while cmd is unchanged.
  auto it = cmd.params.find(key);
  return it == cmd.params.end() ? nullptr : &it->second;
}

std::optional<std::string_view> text_param(const device_msg::Cmd& cmd, std::string_view key) {
  const value::Value* v = param(cmd, key);
  if (v == nullptr) return std::nullopt;
  const std::string* s = v->as_text();
  if (s == nullptr) return std::nullopt;
  return std::string_view(*s);
}

std::optional<bool> bool_param(const device_msg::Cmd& cmd, std::string_view key) {
  const value::Value* v = param(cmd, key);
  if (v == nullptr) return std::nullopt;
  const bool* b = v->as_bool();
  if (b == nullptr) return std::nullopt;
  return *b;
}

std::optional<std::int64_t> int_param(const device_msg::Cmd& cmd, std::string_view key) {
  const value::Value* v = param(cmd, key);
  if (v == nullptr) return std::nullopt;
  const std::int64_t* i = v->as_int();
  if (i == nullptr) return std::nullopt;
  return *i;
}

std::optional<std::int64_t> whole_number(const value::Value& v, double float_bound) {
  // An Int param passes unchanged. A float must be whole and below float_bound in magnitude: 3.0
  // gives 3, while 2.5, or 1e20 with a bound of 1e15, gives nullopt.
  if (const std::int64_t* i = v.as_int()) return *i;
  const double* d = v.as_float();
  // NaN fails every comparison, so it is refused here as well.
  if (d == nullptr || !(std::fabs(*d) < float_bound) || std::trunc(*d) != *d) return std::nullopt;
  // 2^63 is exact in a double; values at or beyond it saturate.
  constexpr double kTwo63 = 9223372036854775808.0;
  // Saturation matters only when float_bound exceeds 2^63, since smaller bounds already refuse
  // these values.
  if (*d >= kTwo63) return INT64_MAX;
  if (*d < -kTwo63) return INT64_MIN;
  return static_cast<std::int64_t>(*d);
}

std::optional<std::uint64_t> unsigned_number(const value::Value& v, double float_bound) {
  auto n = whole_number(v, float_bound);
  // Negative values are refused rather than wrapped, e.g. -1.0 and an Int of -1 both give nullopt.
  if (!n || *n < 0) return std::nullopt;
  return static_cast<std::uint64_t>(*n);
}

// Each param key must match one allowed key, so an empty allowed list accepts only a command with
// no params.
bool only_params(const device_msg::Cmd& cmd, std::initializer_list<std::string_view> allowed) {
  for (const auto& entry : cmd.params) {
    bool known = false;
    for (std::string_view key : allowed) known = known || entry.first == key;
    if (!known) return false;
  }
  return true;
}

device_msg::Cmd make_cmd(std::string id, std::string name) {
  device_msg::Cmd cmd;
  cmd.id = std::move(id);
  cmd.name = std::move(name);
  return cmd;
}

}  // namespace halmo_proto::feature
