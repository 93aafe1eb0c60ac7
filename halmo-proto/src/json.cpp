#include "halmo_proto/json.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "halmo_proto/number.hpp"
#include "halmo_proto/text.hpp"

namespace halmo_proto::json {

namespace {

bool is_integer_lexeme(const std::string& lexeme) {
  return lexeme.find_first_of(".eE") == std::string::npos;
}

// Builds our tree from nlohmann's SAX events. nlohmann's parser is itself
// iterative, so the only recursion risk is the tree we build: the depth limit
// stops it before it grows too deep to destroy safely.
class TreeBuilder {
 public:
  using number_integer_t = nlohmann::json::number_integer_t;
  using number_unsigned_t = nlohmann::json::number_unsigned_t;
  using number_float_t = nlohmann::json::number_float_t;
  using string_t = nlohmann::json::string_t;
  using binary_t = nlohmann::json::binary_t;

  explicit TreeBuilder(std::size_t max_depth) : max_depth_(max_depth) {}

  bool null() { return put(Json()); }
  bool boolean(bool b) { return put(Json(b)); }
  // nlohmann reports only literals with a minus sign here, so a zero is "-0":
  // like our peers' readers, take it as the real -0.0, not as the integer 0.
  bool number_integer(number_integer_t v) {
    return put(v == 0 ? Json(-0.0) : Json(static_cast<std::int64_t>(v)));
  }
  bool number_unsigned(number_unsigned_t v) { return put(Json(static_cast<std::uint64_t>(v))); }
  bool number_float(number_float_t v, const string_t& lexeme) {
    return put(is_integer_lexeme(lexeme) ? Json::big_integer(v) : Json(static_cast<double>(v)));
  }
  bool string(string_t& s) { return put(Json(std::move(s))); }
  bool binary(binary_t&) { return false; }
  bool start_object(std::size_t) { return open(Json(Object{})); }
  bool key(string_t& k) {
    pending_keys_.push_back(std::move(k));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Json(Array{})); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    std::string_view what = e.what();
    // Drop nlohmann's "[json.exception.parse_error.101] " tag; keep its sentence.
    if (auto end = what.find("] "); !what.empty() && what.front() == '[' && end != std::string_view::npos)
      what.remove_prefix(end + 2);
    // Its "last read: '...'" excerpt can carry a whole string of the input
    // (a session description, a key): a message that may be logged never
    // repeats the input.
    if (auto excerpt = what.find("; last read:"); excerpt != std::string_view::npos) what = what.substr(0, excerpt);
    error_ = std::string(what);
    return false;
  }

  std::optional<Json> take() {
    if (!root_) return std::nullopt;
    return std::move(root_);
  }
  std::string error() const { return error_.empty() ? std::string("invalid JSON") : error_; }

 private:
  bool put(Json value) {
    if (stack_.empty()) {
      root_ = std::move(value);
      return true;
    }
    Json& top = stack_.back();
    if (top.is_array()) {
      top.mutable_array().push_back(std::move(value));
    } else {
      top.mutable_object().emplace_back(std::move(pending_keys_.back()), std::move(value));
      pending_keys_.pop_back();
    }
    return true;
  }
  bool open(Json container) {
    if (stack_.size() >= max_depth_) {
      error_ = "nesting deeper than " + std::to_string(max_depth_) + " levels";
      return false;
    }
    stack_.push_back(std::move(container));
    return true;
  }
  bool close() {
    Json done = std::move(stack_.back());
    stack_.pop_back();
    return put(std::move(done));
  }

  std::size_t max_depth_;
  std::vector<Json> stack_;
  std::vector<std::string> pending_keys_;
  std::optional<Json> root_;
  std::string error_;
};

}  // namespace

Json Json::big_integer(double nearest) {
  Json j;
  j.type_ = Type::BigInt;
  j.data_ = nearest;
  return j;
}

bool Json::is_number() const {
  return type_ == Type::Int || type_ == Type::Uint || type_ == Type::BigInt || type_ == Type::Real;
}

std::optional<bool> Json::as_bool() const {
  if (const bool* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

std::optional<std::int64_t> Json::as_i64() const {
  if (type_ == Type::Int) return std::get<std::int64_t>(data_);
  return std::nullopt;
}

std::optional<std::uint64_t> Json::as_u64() const {
  if (type_ == Type::Int) {
    const std::int64_t v = std::get<std::int64_t>(data_);
    if (v >= 0) return static_cast<std::uint64_t>(v);
  }
  if (type_ == Type::Uint) return std::get<std::uint64_t>(data_);
  return std::nullopt;
}

std::optional<double> Json::as_f64() const {
  switch (type_) {
    case Type::Int: return static_cast<double>(std::get<std::int64_t>(data_));
    case Type::Uint: return static_cast<double>(std::get<std::uint64_t>(data_));
    case Type::BigInt:
    case Type::Real: return std::get<double>(data_);
    default: return std::nullopt;
  }
}

const Json* Json::find(std::string_view key) const {
  const Object* obj = as_object();
  if (obj == nullptr) return nullptr;
  for (const Member& m : *obj)
    if (m.first == key) return &m.second;
  return nullptr;
}

bool Json::has_duplicate_keys() const {
  const Object* obj = as_object();
  if (obj == nullptr || obj->size() < 2) return false;
  if (obj->size() <= 8) {
    for (std::size_t i = 0; i < obj->size(); ++i)
      for (std::size_t k = i + 1; k < obj->size(); ++k)
        if ((*obj)[i].first == (*obj)[k].first) return true;
    return false;
  }
  std::vector<std::string_view> keys;
  keys.reserve(obj->size());
  for (const Member& m : *obj) keys.push_back(m.first);
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

Json& Json::push(Json item) {
  mutable_array().push_back(std::move(item));
  return *this;
}

Json& Json::add(std::string key, Json value) {
  mutable_object().emplace_back(std::move(key), std::move(value));
  return *this;
}

Array& Json::mutable_array() {
  if (type_ != Type::Array) std::abort();  // invariant: only arrays take items
  return std::get<Array>(data_);
}

Object& Json::mutable_object() {
  if (type_ != Type::Object) std::abort();  // invariant: only objects take members
  return std::get<Object>(data_);
}

bool operator==(const Json& a, const Json& b) { return a.type_ == b.type_ && a.data_ == b.data_; }

namespace {

// nlohmann skips a leading UTF-8 byte-order mark; JSON texts on our wires
// never carry one, and our peers' readers refuse it.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kByteOrderMarkError = "syntax error at byte 1: unexpected byte-order mark";

}  // namespace

Result<Json, std::string> parse_with_error(std::string_view text, std::size_t max_depth) {
  if (text.starts_with(kByteOrderMark)) return Err{std::string(kByteOrderMarkError)};
  TreeBuilder builder(max_depth);
  const bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
  if (!ok) return Err{builder.error()};
  std::optional<Json> root = builder.take();
  if (!root) return Err{builder.error()};
  return std::move(*root);
}

std::optional<Json> parse(std::string_view text, std::size_t max_depth) {
  if (text.starts_with(kByteOrderMark)) return std::nullopt;
  TreeBuilder builder(max_depth);
  if (!nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
  return builder.take();
}

namespace {

// Whether a byte is written escaped in a string literal.
bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

// The bytes of a word of eight that need an escape, each marked by its
// high bit. A borrow only runs upward, so where the first byte of a word
// sits lowest in a number (little-endian) the lowest mark is exact; those
// above it may not be.
std::uint64_t escape_marks(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  const auto below = [](std::uint64_t w, std::uint64_t n) { return (w - kOnes * n) & ~w & kHighBits; };
  return below(word, 0x20) | below(word ^ (kOnes * '"'), 1) | below(word ^ (kOnes * '\\'), 1);
}

// Writes the escape of a byte that needs one at `to` and gives its length,
// two bytes or six.
std::size_t write_escape(unsigned char c, char* to) {
  char named = 0;
  switch (c) {
    case '"': named = '"'; break;
    case '\\': named = '\\'; break;
    case '\b': named = 'b'; break;
    case '\f': named = 'f'; break;
    case '\n': named = 'n'; break;
    case '\r': named = 'r'; break;
    case '\t': named = 't'; break;
    default: break;
  }
  to[0] = '\\';
  if (named != 0) {
    to[1] = named;
    return 2;
  }
  constexpr std::string_view kDigits = "0123456789abcdef";
  to[1] = 'u';
  to[2] = '0';
  to[3] = '0';
  to[4] = kDigits[static_cast<std::size_t>(c >> 4)];
  to[5] = kDigits[static_cast<std::size_t>(c & 0xF)];
  return 6;
}

constexpr std::size_t kLongestEscape = 6;

}  // namespace

// Written in place into room made ahead, a word at a time, the room grown
// only when escapes outrun it: JSON text carried as a string is dense with
// quotes, and an append for each run and each escape costs more than the
// bytes. Each word is stored whole before its first escape is looked for;
// the escape then overwrites what followed it.
void quote_to(std::string& out, std::string_view text) {
  constexpr std::size_t kWord = sizeof(std::uint64_t);
  const std::size_t size = text.size();
  const std::size_t start = out.size();
  // Always room for the rest unescaped, the closing quote and a word's
  // store past the end; an eighth more for escapes covers most texts.
  std::size_t room = 1 + size + 1 + kWord + size / 8;
  out.resize(start + room);
  char* base = out.data() + start;
  std::size_t at = 0;
  base[at++] = '"';
  std::size_t i = 0;
  const auto write = [&](unsigned char c) {
    const std::size_t need = at + kLongestEscape + (size - i - 1) + 1 + kWord;
    if (need > room) {
      room = need + need / 8;
      out.resize(start + room);
      base = out.data() + start;
    }
    at += write_escape(c, base + at);
    ++i;
  };
  if constexpr (std::endian::native == std::endian::little) {
    while (size - i >= kWord) {
      std::uint64_t word = 0;
      std::memcpy(&word, text.data() + i, kWord);
      std::memcpy(base + at, &word, kWord);
      const std::uint64_t marks = escape_marks(word);
      if (marks == 0) {
        i += kWord;
        at += kWord;
        continue;
      }
      const auto before = static_cast<std::size_t>(std::countr_zero(marks)) / 8;
      i += before;
      at += before;
      write(static_cast<unsigned char>(text[i]));
    }
  }
  while (i < size) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (needs_escape(c)) {
      write(c);
    } else {
      base[at++] = static_cast<char>(c);
      ++i;
    }
  }
  base[at++] = '"';
  out.resize(start + at);
}

std::string quote(std::string_view text) {
  std::string out;
  quote_to(out, text);
  return out;
}

std::string real_text(double value) {
  if (!std::isfinite(value)) return "null";
  // Laid out the way our peers write reals: plain notation when the point
  // falls within 16 digits of the front or 4 zeros after it, else d.ddde±x.
  const number::Decimal d = number::shortest(value);
  const std::string& digits = d.digits;
  const int n = static_cast<int>(digits.size());
  const int kk = d.point;   // digits before the decimal point
  const int k = kk - n;     // power of ten of the last digit
  std::string out;
  if (d.negative) out.push_back('-');
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    out.append(digits, 0, static_cast<std::size_t>(kk));
    out.push_back('.');
    out.append(digits, static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out.push_back(digits[0]);
    if (n > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(kk - 1);
  }
  return out;
}

void write_to(std::string& out, const Json& value) {
  switch (value.type()) {
    case Type::Null: out += "null"; return;
    case Type::Bool: out += *value.as_bool() ? "true" : "false"; return;
    case Type::Int: out += std::to_string(*value.as_i64()); return;
    case Type::Uint: out += std::to_string(*value.as_u64()); return;
    case Type::BigInt:
    case Type::Real: out += real_text(*value.as_f64()); return;
    case Type::String: quote_to(out, *value.as_string()); return;
    case Type::Array: {
      out.push_back('[');
      bool first = true;
      for (const Json& item : *value.as_array()) {
        if (!first) out.push_back(',');
        first = false;
        write_to(out, item);
      }
      out.push_back(']');
      return;
    }
    case Type::Object: {
      out.push_back('{');
      bool first = true;
      for (const Member& m : *value.as_object()) {
        if (!first) out.push_back(',');
        first = false;
        quote_to(out, m.first);
        out.push_back(':');
        write_to(out, m.second);
      }
      out.push_back('}');
      return;
    }
  }
}

std::string write(const Json& value) {
  std::string out;
  write_to(out, value);
  return out;
}

Object sorted(Object members) {
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.first < b.first; });
  return members;
}

Json sorted_deep(Json value) {
  if (value.is_object()) {
    Object members = std::move(value.mutable_object());
    for (Member& member : members) member.second = sorted_deep(std::move(member.second));
    return Json(sorted(std::move(members)));
  }
  if (value.is_array()) {
    for (Json& item : value.mutable_array()) item = sorted_deep(std::move(item));
  }
  return value;
}

}  // namespace halmo_proto::json
