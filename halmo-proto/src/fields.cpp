/*
 * Builds the error texts used when records are read from JSON, and implements Fields, which hands
 * out a record's members by name or by position. A record is an object or, when positional keys
 * are given, an array no longer than those keys. Fields keeps one fault in error_: the first
 * found, or in input-order mode the one at the lowest rank. Once the record is unreadable, lookups
 * find nothing. The Words settings choose the wording and which checks apply: repeated keys, array
 * length, key naming and describing values.
 */
#include "halmo_proto/fields.hpp"

namespace halmo_proto::fields {

namespace {

std::string backquoted(std::string_view key) {
  std::string out = "`";
  out += key;
  out += '`';
  return out;
}

}  // namespace

std::string missing_field(std::string_view key) { return "missing field " + backquoted(key); }

std::string invalid_type(std::string_view expected) { return "invalid type: expected " + std::string(expected); }

std::string invalid_type_for(std::string_view key, std::string_view expected) {
  return "invalid type for " + backquoted(key) + ": expected " + std::string(expected);
}

std::string of_key(std::string_view key, std::string_view message) {
  return backquoted(key) + ": " + std::string(message);
}

std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

// BigInt falls through to Real and is described by its f64 value, so an integer too large for 64
// bits shows as floating point.
std::string describe(const json::Json& value) {
  switch (value.type()) {
    case json::Type::Null: return "null";
    case json::Type::Bool: return *value.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Type::Int: return "integer `" + std::to_string(*value.as_i64()) + "`";
    case json::Type::Uint: return "integer `" + std::to_string(*value.as_u64()) + "`";
    case json::Type::BigInt:
    case json::Type::Real: return "floating point `" + json::real_text(*value.as_f64()) + "`";
    case json::Type::String: return "string " + json::quote(*value.as_string());
    case json::Type::Array: return "sequence";
    case json::Type::Object: return "map";
  }
  return "value";
}

std::string invalid_type_of(const json::Json& value, std::string_view expected) {
  return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_value_of(const json::Json& value, std::string_view expected) {
  return "invalid value: " + describe(value) + ", expected " + std::string(expected);
}

// E.g. word "x" with words a and b gives "unknown variant `x`, expected one of `a`, `b`".
std::string unknown_variant(std::string_view word, std::span<const std::string_view> words) {
  std::string out = "unknown variant " + backquoted(word) + ", expected one of ";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ", ";
    out += backquoted(words[i]);
  }
  return out;
}

// A single item that is not a text refuses the whole list.
std::optional<std::vector<std::string>> AsTexts::operator()(const json::Json& j) const {
  const json::Array* items = j.as_array();
  if (items == nullptr) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(items->size());
  for (const json::Json& item : *items) {
    const std::string* s = item.as_string();
    if (s == nullptr) return std::nullopt;
    out.push_back(*s);
  }
  return out;
}

namespace detail {

std::string text_of(const Refusal& refusal) {
  if (refusal.kind == Refusal::Kind::Expected) return invalid_type(refusal.words);
  return std::string(refusal.words);
}

std::string described_text_of(const Refusal& refusal, const json::Json& value) {
  if (refusal.kind == Refusal::Kind::Expected) return invalid_type_of(value, refusal.words);
  return std::string(refusal.words);
}

}  // namespace detail

// With no positional keys, an array record falls to the unreadable branch of the constructor
// below.
Fields::Fields(const json::Json& j, Words words) : Fields(j, {}, words) {}

Fields::Fields(const json::Json& j, std::span<const std::string_view> keys, Words words)
    : record_(&j), keys_(keys), words_(words) {
  // With input_order, a repeated key is left to at(), which faults at the repeat only if that key
  // is read. For an array longer than keys_, e.g. [1,2,3] with two keys, whole_array ranks the
  // fault at the first extra element through fail_at; otherwise it is set outright as "invalid
  // length 3, at most 2 elements". Any other value is unreadable and gets the type fault.
  if (j.is_object()) {
    // In input order a key given twice is a fault only where it is read.
    if (!words_.input_order && !words_.repeated_key.empty() && j.has_duplicate_keys())
      error_ = of_record(std::string(words_.repeated_key));
  } else if (const json::Array* values = j.as_array(); values != nullptr && !keys_.empty()) {
    if (values->size() <= keys_.size()) return;
    if (words_.whole_array) {
      fail_at(keys_.size(), invalid_length(values->size(), "fewer elements in array"));
    } else {
      error_ = invalid_length(values->size(), "at most " + std::to_string(keys_.size()) + " elements");
    }
  } else {
    readable_ = false;
    error_ = words_.describe_values ? invalid_type_of(j, words_.record) : invalid_type(words_.record);
  }
}

// kAfterWalk ranks the fault after every member, so in input order a fault found at a member's
// position replaces it.
void Fields::fail(std::string fault) { fail_at(kAfterWalk, std::move(fault)); }

// Without input_order the first fault stays. With it, a fault found later wins only when its rank
// is lower, e.g. a fault at member 2 replaces one at member 5.
void Fields::fail_at(std::size_t rank, std::string fault) {
  if (error_ && !(words_.input_order && rank < rank_)) return;
  error_ = std::move(fault);
  rank_ = rank;
}

const json::Json& Fields::any(Key key) {
  // A missing key returns this static null, so callers always get a reference; the miss is a fault
  // only while the record is still readable.
  static const json::Json kNull;
  std::size_t rank = 0;
  const json::Json* j = at(key, rank);
  if (j != nullptr) return *j;
  if (reading()) fail(missing(key));
  return kNull;
}

// Null counts as absent, and no fault is recorded either way.
const json::Json* Fields::present(Key key) const {
  std::size_t rank = 0;
  const json::Json* j = find(key, rank);
  return (j == nullptr || j->is_null()) ? nullptr : j;
}

// For an object, the first member with the name wins, and a positional key beyond keys_ finds
// nothing. For an array, a named key becomes its position in keys_, and the element is returned
// only when both the array and keys_ reach that position. rank receives the member index or array
// position.
const json::Json* Fields::find(const Key& key, std::size_t& rank) const {
  if (!reading()) return nullptr;
  std::size_t position = key.position();
  if (const json::Object* members = record_->as_object()) {
    const std::string_view name = name_of(key);
    if (!key.by_name() && position >= keys_.size()) return nullptr;
    for (std::size_t i = 0; i < members->size(); ++i) {
      if ((*members)[i].first == name) {
        rank = i;
        return &(*members)[i].second;
      }
    }
    return nullptr;
  }
  if (key.by_name()) {
    position = 0;
    while (position < keys_.size() && keys_[position] != key.name()) ++position;
  }
  // A readable record that is not an object is an array, because the constructor marks every other
  // value unreadable.
  const json::Array& values = *record_->as_array();
  rank = position;
  return position < values.size() && position < keys_.size() ? &values[position] : nullptr;
}

// Adds the stricter modes' checks to find. In input order, a later member with the same name
// records a fault at that member's rank. With whole_array, a missing element within keys_ reports
// the array as too short, ranked at its end: keys a, b, c over [1,2] reading c gives "invalid
// length 2, <record> with 3 elements".
const json::Json* Fields::at(const Key& key, std::size_t& rank) {
  const json::Json* j = find(key, rank);
  if (!words_.input_order && !words_.whole_array) return j;
  if (const json::Object* members = record_->as_object(); members != nullptr && j != nullptr) {
    if (words_.input_order && !words_.repeated_key.empty()) {
      for (std::size_t i = rank + 1; i < members->size(); ++i) {
        if ((*members)[i].first == (*members)[rank].first) {
          fail_at(i, std::string(words_.repeated_key) + " " + backquoted((*members)[i].first));
          break;
        }
      }
    }
  } else if (const json::Array* values = record_->as_array();
             values != nullptr && j == nullptr && words_.whole_array && reading() && rank < keys_.size()) {
    fail_at(values->size(), invalid_length(values->size(), std::string(words_.record) + " with " +
                                                               std::to_string(keys_.size()) + " elements"));
  }
  return j;
}

std::string_view Fields::name_of(const Key& key) const {
  if (key.by_name()) return key.name();
  // A position outside keys_ yields an empty name, which matches no member in practice.
  return key.position() < keys_.size() ? keys_[key.position()] : std::string_view();
}

std::string Fields::of_record(std::string fault) const {
  // Appends " in " and the record's name only when within is set.
  if (!words_.within.empty()) {
    fault += " in ";
    fault += words_.within;
  }
  return fault;
}

// A refusal that is not Expected passes through, prefixed by the backquoted key when name_keys is
// set. An Expected refusal builds its text from the Words flags: with name_keys, tell_expected,
// describe_values and null_taken, key n, a text value and words "an integer" give "invalid type
// for `n`: string \"x\", expected an integer or null".
std::string Fields::fault(std::string_view key, const json::Json& value, const detail::Refusal& refusal,
                          bool null_taken) const {
  if (refusal.kind != detail::Refusal::Kind::Expected) {
    if (words_.name_keys) return of_key(key, refusal.words);
    return std::string(refusal.words);
  }
  std::string out = "invalid type";
  if (words_.name_keys || !words_.within.empty()) out += " for " + backquoted(key);
  if (words_.tell_expected) {
    out += ": ";
    if (words_.describe_values) out += describe(value) + ", ";
    out += "expected ";
    out += refusal.words;
    if (words_.name_keys && null_taken) out += " or null";
  }
  if (!words_.within.empty()) {
    out += words_.tell_expected ? ", in " : " in ";
    out += words_.within;
  }
  return out;
}

}  // namespace halmo_proto::fields
