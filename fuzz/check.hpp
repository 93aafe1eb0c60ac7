// What a fuzz target does when a property it checks fails: stops at once,
// so that libFuzzer keeps the input and reports where it failed.
#pragma once

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}
