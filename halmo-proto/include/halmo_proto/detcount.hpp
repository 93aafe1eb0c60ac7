// Detection-count points: besides "det_total", a camera reports how many
// objects of each class its detector sees under "det." + class. The classes
// are the detector's own words, so their point definitions are made on first
// use and kept in one process-wide table of at most 512 entries. The table
// never shrinks and never frees a definition: a pointer obtained once stays
// valid for the rest of the process and may be used without any lock.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "halmo_proto/kind.hpp"
#include "halmo_proto/value.hpp"

namespace halmo_proto::detcount {

inline constexpr std::string_view kPrefix = "det.";
inline constexpr std::string_view kTotalKey = "det_total";
inline constexpr std::string_view kOnKey = "det_on";
inline constexpr std::size_t kMaxClassChars = 32;
// Beyond this many classes a new one has no definition; known ones keep resolving.
inline constexpr std::size_t kMaxClasses = 512;

// The class of a valid count key (a view into `key`): 1 to 32 characters,
// each a letter, a numeric character, a space, "-" or "_", neither beginning
// nor ending with a space.
std::optional<std::string_view> class_of(std::string_view key);

// "det." + the class trimmed of white space, when that is a valid count key.
std::optional<std::string> key_of(std::string_view class_name);

// "det_total" or a valid count key.
bool is_count(std::string_view key);

// The Vietnamese label of a known class (exact, case-sensitive); any other
// class is its own label, so the result may view into `class_name`.
std::string_view label(std::string_view class_name);

// The definition of a count key: Number, no unit, read-only, labelled by
// class. Null for an invalid key (the table is not touched) and for a new
// class once the table is full.
const kind::PointDef* point(std::string_view key);

// The count keys of `stored` that `fresh` does not carry.
std::vector<std::string> stale_keys(const value::Metrics& stored, const value::Metrics& fresh);

// The number alert and automation rules compare: an Int or finite Float
// value; for an absent count key, 0 when the detector reports ("det_on");
// otherwise nothing.
std::optional<double> rule_value(const value::Metrics& metrics, std::string_view key);

}  // namespace halmo_proto::detcount
