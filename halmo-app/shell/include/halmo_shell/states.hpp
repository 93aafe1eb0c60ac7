// Typed shared states: one value per type, registered once and kept until the
// process ends. Each native service keeps its state here and guards it
// itself; commands look it up by type.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeindex>
#include <unordered_map>

namespace halmo_shell {

// Ends the process: a state that a command needs was never registered.
[[noreturn]] void missing_state(const char* type_name);

class States {
 public:
  // Registers `value` under its type; false (and `value` dropped) when the
  // type already has one.
  template <typename T>
  bool manage(std::shared_ptr<T> value) {
    std::unique_lock lock(mutex_);
    return values_.try_emplace(std::type_index(typeid(T)), std::move(value)).second;
  }

  // The state of type T, or null when none was registered.
  template <typename T>
  std::shared_ptr<T> find() const {
    std::shared_lock lock(mutex_);
    const auto it = values_.find(std::type_index(typeid(T)));
    if (it == values_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

  // The state of type T, which must have been registered. The reference
  // stays valid until the process ends.
  template <typename T>
  T& get() const {
    std::shared_ptr<T> value = find<T>();
    if (!value) missing_state(typeid(T).name());
    return *value;
  }

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> values_;
};

}  // namespace halmo_shell
