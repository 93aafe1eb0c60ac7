/*
 * Recognises detection-count metric keys, which are kPrefix followed by a class name, and hands
 * out point definitions for them. A class name is 1 to kMaxClassChars characters of letters,
 * digits, space, hyphen or underscore, with no space at either end. Known classes get a display
 * label from kLabels; others use their own name. point caches one Entry per key in a process-wide,
 * mutex-guarded table of at most kMaxClasses entries, so returned pointers stay valid. stale_keys
 * and rule_value treat count keys specially when comparing or reading metric snapshots.
 */
#include "halmo_proto/detcount.hpp"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "halmo_proto/text.hpp"

namespace halmo_proto::detcount {
namespace {

struct ClassLabel {
  std::string_view name;
  std::string_view label;
};
// label searches this table linearly and the first match wins. Several class names share one
// label.
constexpr ClassLabel kLabels[] = {
    {"person", "Người"},
    {"bicycle", "Xe đạp"},
    {"car", "Ô tô"},
    {"motorbike", "Xe máy"},
    {"motorcycle", "Xe máy"},
    {"bus", "Xe buýt"},
    {"truck", "Xe tải"},
    {"boat", "Thuyền"},
    {"bird", "Chim"},
    {"cat", "Mèo"},
    {"dog", "Chó"},
    {"cow", "Bò"},
    {"horse", "Ngựa"},
    {"sheep", "Cừu"},
    {"pig", "Heo"},
    {"chair", "Ghế"},
    {"sofa", "Ghế dài"},
    {"couch", "Ghế dài"},
    {"potted plant", "Chậu cây"},
    {"tv", "Màn hình"},
    {"tvmonitor", "Màn hình"},
    {"laptop", "Laptop"},
    {"cell phone", "Điện thoại"},
    {"bottle", "Chai"},
    {"backpack", "Ba lô"},
    {"suitcase", "Vali"},
};

// A definition owns its key and label; the PointDef views into them. Entries
// sit behind unique_ptr in a table that never erases, so neither the entry
// nor its strings ever move or die.
struct Entry {
  std::string key;
  std::string label;
  kind::PointDef def;

  // key and label are declared before def, so they are built before def takes views into them.
  Entry(std::string_view k, std::string_view l)
      : key(k), label(l), def{key, label, {}, kind::PointType::Number, false} {}
  // Copying is deleted because a copy's def would still view the source's strings.
  Entry(const Entry&) = delete;
  Entry& operator=(const Entry&) = delete;
};

struct Seen {
  std::mutex lock;
  // std::less<> lets find take a string_view without building a std::string.
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries;
};

// Made on first use and deliberately never destroyed: definitions handed out
// must outlive every static destructor that might still read them.
Seen& seen() {
  static Seen* const table = new Seen();
  return *table;
}

bool class_char(char32_t c) { return c == U' ' || c == U'-' || c == U'_' || text::is_alphanumeric(c); }

bool valid_class(std::string_view name) {
  // 32 characters take at most 128 bytes; longer input is refused before walking it.
  if (name.empty() || name.size() > kMaxClassChars * 4) return false;
  // Edge spaces are refused, while an edge hyphen or underscore is allowed.
  if (name.front() == ' ' || name.back() == ' ') return false;
  if (text::char_count(name) > kMaxClassChars) return false;
  std::size_t pos = 0;
  while (pos < name.size()) {
    // A byte that does not decode refuses the name.
    const std::optional<char32_t> c = text::next_char(name, pos);
    if (!c || !class_char(*c)) return false;
  }
  return true;
}

}  // namespace

// The returned view points into key, so key must outlive it.
std::optional<std::string_view> class_of(std::string_view key) {
  if (!key.starts_with(kPrefix)) return std::nullopt;
  const std::string_view name = key.substr(kPrefix.size());
  if (!valid_class(name)) return std::nullopt;
  return name;
}

// Trims the class name first. Example: "  car " becomes kPrefix followed by "car".
std::optional<std::string> key_of(std::string_view class_name) {
  std::string key(kPrefix);
  key.append(text::trim(class_name));
  if (!class_of(key)) return std::nullopt;
  return key;
}

bool is_count(std::string_view key) { return key == kTotalKey || class_of(key).has_value(); }

// An unknown class returns the view it was given.
std::string_view label(std::string_view class_name) {
  for (const ClassLabel& l : kLabels) {
    if (l.name == class_name) return l.label;
  }
  return class_name;
}

// Non-count keys give nullptr. Once kMaxClasses keys are stored, a new key gets nullptr while
// stored keys still resolve.
const kind::PointDef* point(std::string_view key) {
  const std::optional<std::string_view> name = class_of(key);
  if (!name) return nullptr;
  Seen& table = seen();
  const std::lock_guard<std::mutex> guard(table.lock);
  if (const auto it = table.entries.find(key); it != table.entries.end()) return &it->second->def;
  if (table.entries.size() >= kMaxClasses) return nullptr;
  auto entry = std::make_unique<Entry>(key, label(*name));
  // The pointer is taken before the move; moving the unique_ptr does not move the Entry it owns.
  const kind::PointDef* def = &entry->def;
  table.entries.emplace(std::string(key), std::move(entry));
  return def;
}

// Lists count keys present in stored but absent from fresh; other keys are ignored.
std::vector<std::string> stale_keys(const value::Metrics& stored, const value::Metrics& fresh) {
  std::vector<std::string> keys;
  for (const auto& [key, v] : stored) {
    if (is_count(key) && fresh.find(key) == fresh.end()) keys.push_back(key);
  }
  return keys;
}

// An Int is widened to double and a Float must be finite. Any other value, or NaN or infinity,
// gives nullopt.
std::optional<double> rule_value(const value::Metrics& metrics, std::string_view key) {
  if (const auto it = metrics.find(key); it != metrics.end()) {
    const value::Value& v = it->second;
    if (const std::int64_t* i = v.as_int()) return static_cast<double>(*i);
    if (const double* d = v.as_float(); d != nullptr && std::isfinite(*d)) return *d;
    return std::nullopt;
  }
  // A missing count key reads as 0 only when the snapshot holds kOnKey, so an absent class then
  // means zero detections.
  if (is_count(key) && metrics.find(kOnKey) != metrics.end()) return 0.0;
  return std::nullopt;
}

}  // namespace halmo_proto::detcount
