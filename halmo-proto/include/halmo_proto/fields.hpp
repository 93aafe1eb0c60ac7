// Strict record readers and the writers that go with them. A record arrives
// as a JSON object, each key read once by name, or, for the records that take
// it, as an array of its values in key order. A key given twice is refused:
// a peer that writes one key twice means nothing certain. Keys nobody asks
// for are ignored.
//
// Getters read field after field. The first fault is kept and refuses the
// record; every later getter does nothing and gives a neutral value, so a
// reader reads in a straight line and looks at `ok()` or `error()` once.
// What a fault says is data: each family of records states its own words.
// A family that answers a strict peer may have its faults describe the value
// refused and be told in the order the input gives them (see `Words`).
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "halmo_proto/json.hpp"
#include "halmo_proto/result.hpp"
#include "halmo_proto/words.hpp"

namespace halmo_proto::fields {

// ---- Fault texts ----

inline constexpr std::string_view kDuplicateField = "duplicate field";
inline constexpr std::string_view kIntegerOutOfRange = "invalid value: integer out of range";
// A value refused by a reader that says nothing of why.
inline constexpr std::string_view kInvalidValue = "invalid value";

// missing field `key`
std::string missing_field(std::string_view key);
// invalid type: expected <expected>
std::string invalid_type(std::string_view expected);
// invalid type for `key`: expected <expected>
std::string invalid_type_for(std::string_view key, std::string_view expected);
// `key`: <message>
std::string of_key(std::string_view key, std::string_view message);
// invalid length <length>, expected <expected>
std::string invalid_length(std::size_t length, std::string_view expected);

// What a value is, as faults that describe it name it: `string "a"`,
// "integer `5`", "floating point `1.5`", "boolean `true`", "null",
// "sequence", "map".
std::string describe(const json::Json& value);
// invalid type: <describe(value)>, expected <expected>
std::string invalid_type_of(const json::Json& value, std::string_view expected);
// invalid value: <describe(value)>, expected <expected>
std::string invalid_value_of(const json::Json& value, std::string_view expected);
// unknown variant `<word>`, expected one of `a`, `b`, `c`
std::string unknown_variant(std::string_view word, std::span<const std::string_view> words);
template <typename Enum, std::size_t N>
std::string unknown_variant(std::string_view word, const words::Table<Enum, N>& table) {
  std::array<std::string_view, N> listed{};
  for (std::size_t i = 0; i < N; ++i) listed[i] = table[i].second;
  return unknown_variant(word, std::span<const std::string_view>(listed));
}

// A word of a closed list that carries nothing, as a peer may name it: a JSON
// string, or an object whose one key is the word and whose value is null
// ({"hold": null}). `word_of` reads the word and says why it refuses one;
// `described` says whether the faults describe the value they refuse, as
// the record family's other faults do.
template <typename WordOf>
auto unit_variant(const json::Json& value, WordOf&& word_of, std::string_view expected, bool described = true)
    -> decltype(word_of(std::string_view())) {
  const auto wrong_type = [&](const json::Json& of, std::string_view what) {
    return described ? invalid_type_of(of, what) : invalid_type(what);
  };
  if (const std::string* word = value.as_string()) return word_of(std::string_view(*word));
  const json::Object* members = value.as_object();
  if (members == nullptr) return Err{wrong_type(value, expected)};
  if (members->size() != 1) {
    return Err{described ? invalid_value_of(value, "map with a single key")
                         : std::string("invalid value: expected map with a single key")};
  }
  const auto& [word, unit] = members->front();
  auto read = word_of(std::string_view(word));
  if (read && !unit.is_null()) return Err{wrong_type(unit, "unit variant")};
  return read;
}

// How one family of records words the faults it reports.
struct Words {
  // What a record must be, as in "invalid type: expected a map".
  std::string_view record = "a map";
  // The fault of a key given twice. Empty: repeated keys are left for a
  // later reader to refuse, and the first one counts here.
  std::string_view repeated_key = kDuplicateField;
  // Faults of a value name its key: "invalid type for `k`: expected a
  // string (or null where null is taken)", "`k`: <the reader's text>".
  bool name_keys = false;
  // The record's own name, ending the faults that concern it: "missing field
  // `k` in <within>", "<repeated_key> in <within>", and "invalid type for
  // `k`: expected a string, in <within>" (naming the key without
  // `name_keys`, and null only with it). A reader's own text is told as
  // `name_keys` says, with no ending. Empty: no ending.
  std::string_view within = {};
  // Whether a value of the wrong type is told with the type its reader
  // wants; without it, "invalid type for `k` in <within>".
  bool tell_expected = true;
  // Faults of a value's type, and of the record's, describe the value given:
  // "invalid type: integer `5`, expected a string".
  bool describe_values = false;
  // Faults are told in the order the input gives them, as a reader walking
  // the input meets them: of the values refused and the keys given twice,
  // the one that comes first in the input; then what is missing, in the
  // order read. A key given twice is refused only when read, as
  // "<repeated_key> `k`". Getters go on reading after a fault to find an
  // earlier one; a fault the reader states itself (`fail`) comes after the
  // walk.
  bool input_order = false;
  // The array form gives every key: a shorter array is refused where its
  // first missing value is read, as "invalid length N, expected <record>
  // with K elements", a longer one after its values, as "invalid length N,
  // expected fewer elements in array".
  bool whole_array = false;
};

// The words of a record that crosses to a strict peer, which tells its
// faults by describing the value and walking the input: `record` names the
// record's type, as in "struct FetchReq".
constexpr Words described(std::string_view record) {
  return Words{.record = record, .describe_values = true, .input_order = true, .whole_array = true};
}

// ---- Value readers ----
// A reader takes one JSON value and gives its C++ value or refuses it. One
// that can refuse a value only for its type returns std::optional and names
// the type it wants in `expected`; one that refuses in several ways returns
// a Result with its own text. Any function of either shape serves too.

struct AsU64 {
  static constexpr std::string_view expected = "a non-negative integer";
  std::optional<std::uint64_t> operator()(const json::Json& j) const { return j.as_u64(); }
};
// Any JSON number: a peer may write a whole threshold as 33.
struct AsReal {
  static constexpr std::string_view expected = "a number";
  std::optional<double> operator()(const json::Json& j) const { return j.as_f64(); }
};
struct AsFlag {
  static constexpr std::string_view expected = "a boolean";
  std::optional<bool> operator()(const json::Json& j) const { return j.as_bool(); }
};
struct AsText {
  static constexpr std::string_view expected = "a string";
  std::optional<std::string> operator()(const json::Json& j) const {
    if (const std::string* s = j.as_string()) return *s;
    return std::nullopt;
  }
};
struct AsTexts {
  static constexpr std::string_view expected = "an array of strings";
  std::optional<std::vector<std::string>> operator()(const json::Json& j) const;
};
// The values of an array, or the members of an object, for a reader that
// walks them itself.
struct AsArray {
  static constexpr std::string_view expected = "a sequence";
  std::optional<const json::Array*> operator()(const json::Json& j) const {
    if (const json::Array* items = j.as_array()) return items;
    return std::nullopt;
  }
};
struct AsObject {
  static constexpr std::string_view expected = "a map";
  std::optional<const json::Object*> operator()(const json::Json& j) const {
    if (const json::Object* members = j.as_object()) return members;
    return std::nullopt;
  }
};
// An unsigned integer that fits T, in words that describe the value and
// name T by its width ("u16", "u32", "u64"): another type is an invalid
// type, an integer out of range an invalid value.
template <std::unsigned_integral T>
struct AsUnsigned {
  static constexpr std::string_view name = std::numeric_limits<T>::digits == 8    ? "u8"
                                           : std::numeric_limits<T>::digits == 16 ? "u16"
                                           : std::numeric_limits<T>::digits == 32 ? "u32"
                                                                                   : "u64";
  Result<T, std::string> operator()(const json::Json& j) const {
    if (j.type() != json::Type::Int && j.type() != json::Type::Uint) return Err{invalid_type_of(j, name)};
    auto v = j.as_u64();
    if (!v || *v > std::numeric_limits<T>::max()) return Err{invalid_value_of(j, name)};
    return static_cast<T>(*v);
  }
};
// An integer, written without fraction or exponent, that fits T.
template <typename T>
struct AsInt {
  Result<T, std::string> operator()(const json::Json& j) const {
    if (!j.is_integer()) return Err{invalid_type("an integer")};
    if constexpr (std::numeric_limits<T>::is_signed) {
      auto v = j.as_i64();
      if (v && *v >= std::numeric_limits<T>::min() && *v <= std::numeric_limits<T>::max()) return static_cast<T>(*v);
    } else {
      auto v = j.as_u64();
      if (v && *v <= std::numeric_limits<T>::max()) return static_cast<T>(*v);
    }
    return Err{std::string(kIntegerOutOfRange)};
  }
};

namespace detail {

template <typename R>
struct Outcome;
template <typename T>
struct Outcome<std::optional<T>> {
  using type = T;
};
template <typename T, typename E>
struct Outcome<Result<T, E>> {
  using type = T;
};

template <typename T>
inline constexpr bool is_optional = false;
template <typename T>
inline constexpr bool is_optional<std::optional<T>> = true;

// What a reader gives when it accepts a value.
template <typename Read>
using ValueOf = typename Outcome<std::remove_cvref_t<std::invoke_result_t<Read&, const json::Json&>>>::type;

template <typename T>
T unwrap(std::optional<T>&& v) {
  return std::move(*v);
}
template <typename T, typename E>
T unwrap(Result<T, E>&& v) {
  return std::move(v).value();
}

// What a reader said of a value it refused.
struct Refusal {
  enum class Kind : std::uint8_t { Said, Expected, Unsaid };
  Kind kind;
  std::string_view words;  // the reader's own text, or the type it expected
};

template <typename Read, typename Refused>
Refusal refusal_of(const Read& read, const Refused& refused) {
  if constexpr (requires { std::string_view(refused.error()); }) {
    return {Refusal::Kind::Said, std::string_view(refused.error())};
  } else if constexpr (requires { std::string_view(read.expected); }) {
    return {Refusal::Kind::Expected, std::string_view(read.expected)};
  } else {
    return {Refusal::Kind::Unsaid, kInvalidValue};
  }
}

// The refusal as a text that names no key.
std::string text_of(const Refusal& refusal);
// The same, describing the value refused where the reader names the type it wants.
std::string described_text_of(const Refusal& refusal, const json::Json& value);

}  // namespace detail

// `read`, refusing every value it refuses as not of the type `expected`
// names, whatever its own words.
template <typename Read>
struct Expecting {
  std::string_view expected;
  Read read;
  std::optional<detail::ValueOf<Read>> operator()(const json::Json& j) const {
    auto v = read(j);
    if (!v) return std::nullopt;
    return detail::unwrap(std::move(v));
  }
};
template <typename Read>
Expecting<std::decay_t<Read>> expecting(std::string_view expected, Read&& read) {
  return {expected, std::forward<Read>(read)};
}

// ---- The reader of one record ----

// A field by name, or by position in a record that takes the array form.
class Key {
 public:
  Key(std::string_view name) : name_(name), by_name_(true) {}
  Key(const char* name) : name_(name), by_name_(true) {}
  Key(const std::string& name) : name_(name), by_name_(true) {}
  template <std::integral I>
  Key(I position) : position_(static_cast<std::size_t>(position)) {}

  bool by_name() const { return by_name_; }
  std::string_view name() const { return name_; }
  std::size_t position() const { return position_; }

 private:
  std::string_view name_;
  std::size_t position_ = 0;
  bool by_name_ = false;
};

class Fields {
 public:
  // Object form. A value that is no object, or an object with a key given
  // twice, starts the reader refused.
  explicit Fields(const json::Json& j, Words words = {});
  // Object or array form: `keys` names the fields in order, and an array may
  // give the first of them, at most all.
  Fields(const json::Json& j, std::span<const std::string_view> keys, Words words = {});

  // Nothing unless `j` is an object whose keys are all distinct.
  static std::optional<Fields> of(const json::Json& j, Words words = {}) {
    Fields f(j, words);
    if (!f.ok()) return std::nullopt;
    return f;
  }

  bool ok() const { return !error_; }
  // The first fault, in the family's words.
  const std::optional<std::string>& error() const { return error_; }
  // Refuses the record; the first fault stays the one told.
  void fail(std::string fault);
  void fail() { fail(std::string(kInvalidValue)); }

  // Absent: the record fails. Null goes to `read` like any value.
  template <typename Read>
  detail::ValueOf<Read> required(Key key, Read&& read) {
    std::size_t rank = 0;
    const json::Json* j = at(key, rank);
    if (j == nullptr) {
      if (reading()) fail(missing(key));
      return {};
    }
    auto v = take(key, *j, rank, read, false);
    return v ? std::move(*v) : detail::ValueOf<Read>{};
  }
  // Absent or null: nothing.
  template <typename Read>
  std::optional<detail::ValueOf<Read>> optional(Key key, Read&& read) {
    return unless_absent(key, read, true);
  }
  // Absent or null: `fallback`.
  template <typename Read>
  detail::ValueOf<Read> or_default(Key key, Read&& read, detail::ValueOf<Read> fallback) {
    return unless_absent(key, read, true).value_or(std::move(fallback));
  }
  // Absent: nothing. Null counts as given, so a reader that takes no null refuses it.
  template <typename Read>
  std::optional<detail::ValueOf<Read>> if_given(Key key, Read&& read) {
    return unless_absent(key, read, false);
  }
  // Absent: `fallback`. Null counts as given.
  template <typename Read>
  detail::ValueOf<Read> given_or(Key key, Read&& read, detail::ValueOf<Read> fallback) {
    return unless_absent(key, read, false).value_or(std::move(fallback));
  }

  // The value under `key`, whatever it is (null included); required.
  const json::Json& any(Key key);
  // The value under `key` unless absent or null.
  const json::Json* present(Key key) const;

  std::int64_t i64(Key key) { return required(key, as_i64); }
  std::optional<std::int64_t> opt_i64(Key key) { return optional(key, as_i64); }
  double real(Key key) { return required(key, as_real); }
  std::optional<double> opt_real(Key key) { return optional(key, as_real); }
  bool flag(Key key) { return required(key, as_flag); }
  std::optional<bool> opt_flag(Key key) { return optional(key, as_flag); }
  bool flag_or(Key key, bool fallback) { return or_default(key, as_flag, fallback); }
  std::string text(Key key) { return required(key, as_text); }
  std::optional<std::string> opt_text(Key key) { return optional(key, as_text); }

  // ---- Value readers, for the getters above ----

  static constexpr AsInt<std::int64_t> as_i64{};
  static constexpr AsU64 as_u64{};
  static constexpr AsReal as_real{};
  static constexpr AsFlag as_flag{};
  static constexpr AsText as_text{};
  static constexpr AsTexts as_texts{};
  static constexpr AsArray as_array{};
  static constexpr AsObject as_object{};
  template <typename T>
  static constexpr AsInt<T> as_int{};
  template <std::unsigned_integral T>
  static constexpr AsUnsigned<T> as_unsigned{};

  // A word of a closed list: `parse` maps the text to its member or nothing.
  // A `parse` that takes every text (to an "unknown" member, say) leaves
  // only a value that is no text to refuse.
  template <typename Parse>
  static auto as_word(Parse&& parse) {
    using Word = decltype(parse(std::string_view()));
    using Read = std::conditional_t<detail::is_optional<Word>, Word, std::optional<Word>>;
    return [parse = std::forward<Parse>(parse)](const json::Json& j) -> Read {
      const std::string* s = j.as_string();
      if (s == nullptr) return std::nullopt;
      return parse(std::string_view(*s));
    };
  }
  // The same word, or an object whose one key is the word and whose value
  // is null ({"hold": null}): the two ways a peer may name a variant that
  // carries nothing. An object of any other size or value refuses.
  template <typename Parse>
  static auto as_variant(Parse&& parse) {
    using Word = decltype(parse(std::string_view()));
    using Read = std::conditional_t<detail::is_optional<Word>, Word, std::optional<Word>>;
    using Value = typename Read::value_type;
    return [parse = std::forward<Parse>(parse)](const json::Json& j) -> Read {
      const auto word_of = [&](std::string_view word) -> Result<Value, std::string> {
        Read read = parse(word);
        if (!read) return Err{std::string(kInvalidValue)};
        return std::move(*read);
      };
      // The fault's text is dropped below, so describing the value is wasted work.
      auto read = unit_variant(j, word_of, "a variant", false);
      if (!read) return std::nullopt;
      return std::move(*read);
    };
  }
  // An array whose every element `read` accepts; the first refused element
  // refuses the array with what its reader said.
  template <typename Read>
  static auto as_list(Read&& read) {
    using T = detail::ValueOf<Read>;
    return [read = std::forward<Read>(read)](const json::Json& j) -> Result<std::vector<T>, std::string> {
      const json::Array* items = j.as_array();
      if (items == nullptr) return Err{invalid_type("a sequence")};
      std::vector<T> out;
      out.reserve(items->size());
      for (const json::Json& item : *items) {
        auto v = read(item);
        if (!v) return Err{detail::text_of(detail::refusal_of(read, v))};
        out.push_back(detail::unwrap(std::move(v)));
      }
      return out;
    };
  }
  // The same in words that describe the value refused: "invalid type:
  // string "a", expected a sequence", or of the first refused element
  // "invalid type: integer `1`, expected a string".
  template <typename Read>
  static auto as_described_list(Read&& read) {
    using T = detail::ValueOf<Read>;
    return [read = std::forward<Read>(read)](const json::Json& j) -> Result<std::vector<T>, std::string> {
      const json::Array* items = j.as_array();
      if (items == nullptr) return Err{invalid_type_of(j, "a sequence")};
      std::vector<T> out;
      out.reserve(items->size());
      for (const json::Json& item : *items) {
        auto v = read(item);
        if (!v) return Err{detail::described_text_of(detail::refusal_of(read, v), item)};
        out.push_back(detail::unwrap(std::move(v)));
      }
      return out;
    };
  }

 private:
  // Where a fault found after walking the input stands.
  static constexpr std::size_t kAfterWalk = std::numeric_limits<std::size_t>::max();

  // Whether getters still read: not once the record is refused, unless
  // faults are told in input order and the record is one that can be read.
  bool reading() const { return readable_ && (!error_ || words_.input_order); }
  // The value under `key`, and where it stands in the input; nothing when
  // absent or no longer read. Finds the faults of a key given twice and of
  // an array too short, where the family's words make them faults here.
  const json::Json* at(const Key& key, std::size_t& rank);
  // The same, finding no faults.
  const json::Json* find(const Key& key, std::size_t& rank) const;
  std::string_view name_of(const Key& key) const;
  // A fault of the whole record, with the record's name where it has one.
  std::string of_record(std::string fault) const;
  std::string missing(const Key& key) const { return of_record(missing_field(name_of(key))); }
  std::string fault(std::string_view key, const json::Json& value, const detail::Refusal& refusal,
                    bool null_taken) const;
  // Keeps `fault` when it is the first, or, in input order, comes earlier.
  void fail_at(std::size_t rank, std::string fault);

  // Nothing when the field is absent, or null and `null_is_absent`.
  template <typename Read>
  std::optional<detail::ValueOf<Read>> unless_absent(const Key& key, Read& read, bool null_is_absent) {
    std::size_t rank = 0;
    const json::Json* j = at(key, rank);
    if (j == nullptr || (null_is_absent && j->is_null())) return std::nullopt;
    return take(key, *j, rank, read, null_is_absent);
  }
  template <typename Read>
  std::optional<detail::ValueOf<Read>> take(const Key& key, const json::Json& j, std::size_t rank, Read& read,
                                            bool null_taken) {
    auto v = read(j);
    if (v) return detail::unwrap(std::move(v));
    fail_at(rank, fault(name_of(key), j, detail::refusal_of(read, v), null_taken));
    return std::nullopt;
  }

  const json::Json* record_;
  std::span<const std::string_view> keys_;
  Words words_;
  std::optional<std::string> error_;
  std::size_t rank_ = 0;
  bool readable_ = true;
};

// Reads one record: `read_fields` fills it from `fields`; any fault refuses it.
template <typename T, typename ReadFields>
Result<T, std::string> read_record(Fields fields, ReadFields&& read_fields) {
  if (!fields.ok()) return Err{*fields.error()};
  T record = read_fields(fields);
  if (!fields.ok()) return Err{*fields.error()};
  return record;
}

// A record read from a JSON value in the object form: `read_fields` fills it
// from the fields; any fault refuses it.
template <typename T, typename ReadFields>
std::optional<T> read_json(const json::Json& j, ReadFields&& read_fields, Words words = {}) {
  return ok_or_none(read_record<T>(Fields(j, words), std::forward<ReadFields>(read_fields)));
}

// The same for a record that takes the array form too: `keys` names its
// fields in order, and the reader reads them by name.
template <typename T, typename ReadFields>
std::optional<T> read_json(const json::Json& j, std::span<const std::string_view> keys, ReadFields&& read_fields,
                           Words words = {}) {
  return ok_or_none(read_record<T>(Fields(j, keys, words), std::forward<ReadFields>(read_fields)));
}

// The same from JSON text; text that is no JSON refuses it too.
template <typename T, typename ReadFields>
std::optional<T> read_text(std::string_view text, ReadFields&& read_fields, Words words = {}) {
  auto j = json::parse(text);
  if (!j) return std::nullopt;
  return read_json<T>(*j, std::forward<ReadFields>(read_fields), words);
}

// The reader of a record type, as a value reader for lists and nested keys.
template <typename T>
auto read(const json::Json& j) {
  return T::from_json(j);
}

// A record read from JSON text by its `from_json`, whether that tells why it
// refused or not; text that is no JSON refuses it too.
template <typename T>
std::optional<T> parse_text(std::string_view text) {
  auto j = json::parse(text);
  if (!j) return std::nullopt;
  auto read = T::from_json(*j);
  if constexpr (detail::is_optional<decltype(read)>) {
    return read;
  } else {
    return ok_or_none(std::move(read));
  }
}

// ---- Number tuples ----

// The first N values of `items` as integers that fit T, written without
// fraction or exponent; nothing when there are fewer or one does not fit.
template <typename T, std::size_t N>
std::optional<std::array<T, N>> leading_ints(const json::Array& items) {
  if (items.size() < N) return std::nullopt;
  std::array<T, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto v = AsInt<T>{}(items[i]);
    if (!v) return std::nullopt;
    out[i] = v.value();
  }
  return out;
}

// An array of exactly N such integers.
template <typename T, std::size_t N>
std::optional<std::array<T, N>> int_tuple(const json::Json& j) {
  const json::Array* items = j.as_array();
  if (items == nullptr || items->size() != N) return std::nullopt;
  return leading_ints<T, N>(*items);
}

// ---- Writing ----

// Members in the order added.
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

// The value, or null when it is absent: for keys that a record always
// carries (where `Writer::add_opt` leaves an absent key out).
template <typename T>
json::Json or_null(const std::optional<T>& v) {
  return v ? json::Json(*v) : json::Json();
}

// Records written by their `to_json_value`, in order.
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

}  // namespace halmo_proto::fields

// The text forms every record has, from its `from_json` and `to_json_value`.
#define HALMO_RECORD_TEXT_FORMS(T)                                                                         \
  std::optional<T> T::parse(std::string_view text) { return ::halmo_proto::fields::parse_text<T>(text); } \
  std::string T::to_json() const { return ::halmo_proto::json::write(to_json_value()); }
