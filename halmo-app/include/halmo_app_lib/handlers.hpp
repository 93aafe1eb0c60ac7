// The command dispatcher: the one handler through which the page's named
// commands reach native code. On the main thread it only matches the name
// and starts the command; the update commands answer there at once, every
// other command continues as a task on the task pool, reads its arguments
// and answers when its work is done. The main thread never waits on the
// network or the disk.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "halmo_shell/app.hpp"
#include "halmo_shell/invoke.hpp"
#include "halmo_shell/runtime.hpp"

namespace halmo_app_lib {

enum class AnsweredOn : std::uint8_t { MainThread, TaskPool };

struct Command {
  std::string_view name;
  AnsweredOn answered_on;
  // Exactly one is set, as `answered_on` says.
  void (*on_main)(halmo_shell::App& app, halmo_shell::Invocation& call);
  halmo_shell::Task<void> (*on_task)(halmo_shell::App& app, halmo_shell::Invocation call);
};

// The fifteen commands.
std::span<const Command> commands();

// The command of exactly that name (byte for byte, letter case counts), or
// null.
const Command* find_command(std::string_view name);

// Takes a call whose name is a command and starts it; false for any other
// name, which the framework then rejects.
bool handlers(halmo_shell::App& app, halmo_shell::Invocation& call);

}  // namespace halmo_app_lib
