// Private to the library: reading and writing the cloud's plain records
// (dashboards, catalog, push, sharing, automation, journal). Their readers
// share one discipline: a JSON object without repeated keys, each key read
// once by name, required keys present with the right type, optional keys
// absent or null for "none", keys nobody asks for ignored. Any fault refuses
// the whole record.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "halmo_proto/json.hpp"

namespace halmo_proto::record {

// A reader over one object. Getters return a neutral value on a fault and
// remember it; the caller checks `ok()` once after reading every field.
class Fields {
 public:
  // Nothing unless `j` is an object whose keys are all distinct.
  static std::optional<Fields> of(const json::Json& j) {
    if (!j.is_object() || j.has_duplicate_keys()) return std::nullopt;
    return Fields(j);
  }

  bool ok() const { return ok_; }
  void fail() { ok_ = false; }
  const json::Json& object() const { return *obj_; }

  // The value under `key`, whatever it is (null included); required.
  const json::Json& any(std::string_view key) {
    static const json::Json kNull;
    const json::Json* j = obj_->find(key);
    if (j == nullptr) {
      ok_ = false;
      return kNull;
    }
    return *j;
  }
  // The value under `key` unless absent or null.
  const json::Json* present(std::string_view key) const {
    const json::Json* j = obj_->find(key);
    return (j == nullptr || j->is_null()) ? nullptr : j;
  }

  template <typename Read>
  auto required(std::string_view key, Read&& read) -> typename decltype(read(std::declval<const json::Json&>()))::value_type {
    using T = typename decltype(read(std::declval<const json::Json&>()))::value_type;
    const json::Json* j = obj_->find(key);
    if (j != nullptr) {
      if (auto v = read(*j)) return std::move(*v);
    }
    ok_ = false;
    return T{};
  }
  template <typename Read>
  auto optional(std::string_view key, Read&& read) -> decltype(read(std::declval<const json::Json&>())) {
    const json::Json* j = present(key);
    if (j == nullptr) return std::nullopt;
    auto v = read(*j);
    if (!v) ok_ = false;
    return v;
  }
  template <typename Read, typename T>
  T or_default(std::string_view key, Read&& read, T fallback) {
    auto v = optional(key, std::forward<Read>(read));
    return v ? std::move(*v) : std::move(fallback);
  }

  std::int64_t i64(std::string_view key) { return required(key, as_i64); }
  std::optional<std::int64_t> opt_i64(std::string_view key) { return optional(key, as_i64); }
  double real(std::string_view key) { return required(key, as_real); }
  std::optional<double> opt_real(std::string_view key) { return optional(key, as_real); }
  bool flag(std::string_view key) { return required(key, as_flag); }
  std::optional<bool> opt_flag(std::string_view key) { return optional(key, as_flag); }
  bool flag_or(std::string_view key, bool fallback) { return or_default(key, as_flag, fallback); }
  std::string text(std::string_view key) { return required(key, as_text); }
  std::optional<std::string> opt_text(std::string_view key) { return optional(key, as_text); }
  std::string text_or_empty(std::string_view key) { return or_default(key, as_text, std::string()); }

  // ---- Value readers, usable with the getters above ----

  static std::optional<std::int64_t> as_i64(const json::Json& j) { return j.as_i64(); }
  static std::optional<std::uint64_t> as_u64(const json::Json& j) { return j.as_u64(); }
  // Any JSON number: a peer may write a whole threshold as 33.
  static std::optional<double> as_real(const json::Json& j) { return j.as_f64(); }
  static std::optional<bool> as_flag(const json::Json& j) { return j.as_bool(); }
  static std::optional<std::string> as_text(const json::Json& j) {
    if (const std::string* s = j.as_string()) return *s;
    return std::nullopt;
  }
  // An integer that fits T.
  template <typename T>
  static std::optional<T> as_int(const json::Json& j) {
    if constexpr (std::numeric_limits<T>::is_signed) {
      auto v = j.as_i64();
      if (!v || *v < std::numeric_limits<T>::min() || *v > std::numeric_limits<T>::max()) return std::nullopt;
      return static_cast<T>(*v);
    } else {
      auto v = j.as_u64();
      if (!v || *v > std::numeric_limits<T>::max()) return std::nullopt;
      return static_cast<T>(*v);
    }
  }
  // A word of a closed list: `parse` maps the text to its member or nothing.
  template <typename Parse>
  static auto as_word(Parse&& parse) {
    return [parse = std::forward<Parse>(parse)](const json::Json& j) -> decltype(parse(std::string_view())) {
      const std::string* s = j.as_string();
      if (s == nullptr) return std::nullopt;
      return parse(std::string_view(*s));
    };
  }
  // An array whose every element `read` accepts.
  template <typename Read>
  static auto as_list(Read&& read) {
    using T = typename decltype(read(std::declval<const json::Json&>()))::value_type;
    return [read = std::forward<Read>(read)](const json::Json& j) -> std::optional<std::vector<T>> {
      const json::Array* items = j.as_array();
      if (items == nullptr) return std::nullopt;
      std::vector<T> out;
      out.reserve(items->size());
      for (const json::Json& item : *items) {
        auto v = read(item);
        if (!v) return std::nullopt;
        out.push_back(std::move(*v));
      }
      return out;
    };
  }

 private:
  explicit Fields(const json::Json& j) : obj_(&j) {}

  const json::Json* obj_;
  bool ok_ = true;
};

// The reader of a record type, as a value reader for lists and nested keys.
template <typename T>
std::optional<T> read(const json::Json& j) {
  return T::from_json(j);
}

// A record read from JSON text.
template <typename T>
std::optional<T> parse_text(std::string_view text) {
  auto j = json::parse(text);
  if (!j) return std::nullopt;
  return T::from_json(*j);
}

// Writing: members in the order added.
class Writer {
 public:
  Writer& add(std::string key, json::Json value) {
    members_.emplace_back(std::move(key), std::move(value));
    return *this;
  }
  template <typename T>
  Writer& add_opt(std::string key, const std::optional<T>& v) {
    if (v) add(std::move(key), json::Json(*v));
    return *this;
  }
  json::Json done() { return json::Json(std::move(members_)); }

 private:
  json::Object members_;
};

template <typename T>
json::Json list_value(const std::vector<T>& items) {
  json::Array out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(item.to_json_value());
  return json::Json(std::move(out));
}

inline json::Json text_list(const std::vector<std::string>& items) {
  json::Array out(items.begin(), items.end());
  return json::Json(std::move(out));
}

inline json::Json int_list(const std::vector<std::int64_t>& items) {
  json::Array out(items.begin(), items.end());
  return json::Json(std::move(out));
}

}  // namespace halmo_proto::record

// The text forms every record has, from its `from_json` and `to_json_value`.
#define HALMO_RECORD_TEXT_FORMS(T)                                                                 \
  std::optional<T> T::parse(std::string_view text) { return ::halmo_proto::record::parse_text<T>(text); } \
  std::string T::to_json() const { return ::halmo_proto::json::write(to_json_value()); }
