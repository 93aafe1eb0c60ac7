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

}  // namespace detail

Fields::Fields(const json::Json& j, Words words) : Fields(j, {}, words) {}

Fields::Fields(const json::Json& j, std::span<const std::string_view> keys, Words words)
    : record_(&j), keys_(keys), words_(words) {
  if (j.is_object()) {
    if (!words_.repeated_key.empty() && j.has_duplicate_keys()) error_ = of_record(std::string(words_.repeated_key));
  } else if (const json::Array* values = j.as_array(); values != nullptr && !keys_.empty()) {
    if (values->size() > keys_.size())
      error_ = invalid_length(values->size(), "at most " + std::to_string(keys_.size()) + " elements");
  } else {
    error_ = invalid_type(words_.record);
  }
}

void Fields::fail(std::string fault) {
  if (!error_) error_ = std::move(fault);
}

const json::Json& Fields::any(Key key) {
  static const json::Json kNull;
  const json::Json* j = at(key);
  if (j != nullptr) return *j;
  if (ok()) fail(missing(key));
  return kNull;
}

const json::Json* Fields::present(Key key) const {
  const json::Json* j = at(key);
  return (j == nullptr || j->is_null()) ? nullptr : j;
}

const json::Json* Fields::at(const Key& key) const {
  if (error_) return nullptr;
  std::size_t position = key.position();
  if (record_->is_object()) {
    if (key.by_name()) return record_->find(key.name());
    return position < keys_.size() ? record_->find(keys_[position]) : nullptr;
  }
  if (key.by_name()) {
    position = 0;
    while (position < keys_.size() && keys_[position] != key.name()) ++position;
  }
  const json::Array& values = *record_->as_array();
  return position < values.size() && position < keys_.size() ? &values[position] : nullptr;
}

std::string_view Fields::name_of(const Key& key) const {
  if (key.by_name()) return key.name();
  return key.position() < keys_.size() ? keys_[key.position()] : std::string_view();
}

std::string Fields::of_record(std::string fault) const {
  if (!words_.within.empty()) {
    fault += " in ";
    fault += words_.within;
  }
  return fault;
}

std::string Fields::fault(std::string_view key, const detail::Refusal& refusal, bool null_taken) const {
  if (refusal.kind != detail::Refusal::Kind::Expected) {
    if (words_.name_keys) return of_key(key, refusal.words);
    return std::string(refusal.words);
  }
  std::string out = "invalid type";
  if (words_.name_keys || !words_.within.empty()) out += " for " + backquoted(key);
  if (words_.tell_expected) {
    out += ": expected ";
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
