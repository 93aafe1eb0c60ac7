/*
 * Maps command names from the shell to handlers and answers each call through its resolver.
 * handlers() looks the name up in a fixed table: the three update commands run at once on the main
 * thread, and every other command becomes a coroutine spawned on the task pool. Each coroutine
 * reads its arguments first and rejects with the reader's text on the first refusal. It then looks
 * up its service state in the App and answers as an unknown command when that state is absent.
 * Slow file and LAN work is handed to halmo_shell::blocking and awaited, and a job that returns no
 * result maps to a fixed error code.
 */
#include "halmo_app_lib/handlers.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "halmo_app_lib/dl.hpp"
#include "halmo_app_lib/lan.hpp"
#include "halmo_app_lib/net.hpp"
#include "halmo_app_lib/update.hpp"
#include "halmo_client/native.hpp"
#include "halmo_shell/args.hpp"

namespace halmo_app_lib {

namespace {

namespace native = halmo_client::native;
using halmo_shell::App;
using halmo_shell::arg;
using halmo_shell::Invocation;
using halmo_shell::Read;
using halmo_shell::Task;

// Rejects the call with the argument reader's text when `value` was refused;
// the first refused argument decides and the command's work never starts.
template <typename T>
bool refused(const Invocation& call, const Read<T>& value) {
  if (value) return false;
  call.resolver.reject_text(value.error());
  return true;
}

// A command whose service this build does not have answers as an unknown
// name does.
void not_built(const Invocation& call) { call.resolver.reject_text(halmo_shell::not_found_text(call.command)); }

// ---- Fetch ----

Task<void> api_fetch(App& app, Invocation call) {
  // A missing or malformed "req" is rejected here, before the Net state is looked up, so argument
  // errors win over a missing service.
  auto req = arg<native::FetchReq>(call, "req");
  if (refused(call, req)) co_return;
  const auto client = app.find_state<net::Net>();
  if (!client) {
    not_built(call);
    co_return;
  }
  // A successful Outcome resolves with its JSON. A failed one rejects with the error's JSON, so
  // the caller can tell network failures from argument refusals, which arrive as text.
  auto fetch = client->fetch(std::move(req).value());
  net::Outcome outcome = co_await std::move(fetch);
  if (outcome) {
    call.resolver.resolve_json(std::move(outcome).value().to_json());
  } else {
    call.resolver.reject_json(outcome.error().to_json());
  }
}

// warm yields an optional failure: empty means success and resolves with JSON null, and a present
// failure rejects with its JSON.
Task<void> api_warm(App& app, Invocation call) {
  auto base = arg<std::string>(call, "base");
  if (refused(call, base)) co_return;
  const auto client = app.find_state<net::Net>();
  if (!client) {
    not_built(call);
    co_return;
  }
  auto warm = net::warm(*client, std::move(base).value());
  const auto failure = co_await std::move(warm);
  if (failure) {
    call.resolver.reject_json(failure->to_json());
  } else {
    call.resolver.resolve_json("null");
  }
}

// ---- Downloads and saving ----

void reject_save(const Invocation& call, dl::SaveError error) { call.resolver.reject_json(error.to_json()); }

// The job's own answer, or "store" when the blocking job ended without one.
void answer_save(const Invocation& call, const std::optional<dl::Saved<dl::Place>>& outcome) {
  if (!outcome) {
    reject_save(call, dl::SaveError::Code::Store);
  } else if (!*outcome) {
    reject_save(call, outcome->error());
  } else {
    call.resolver.resolve_json(outcome->value().to_json());
  }
}

// Needs both "name" and "len" plus the Dl table. The upload's id comes back as a plain JSON value
// for later dl_chunk, dl_finish and dl_abort calls.
Task<void> dl_begin(App& app, Invocation call) {
  const auto name = arg<std::string>(call, "name");
  if (refused(call, name)) co_return;
  const auto len = arg<std::uint64_t>(call, "len");
  if (refused(call, len)) co_return;
  const auto table = app.find_state<dl::Dl>();
  if (!table) {
    not_built(call);
    co_return;
  }
  // The temporary upload directory lives under the cache folder, so without a cache folder nothing
  // can be staged and the call fails as an Io save error.
  const auto cache = app.folders().cache();
  if (!cache) {
    reject_save(call, dl::SaveError::Io);
    co_return;
  }
  const auto id = table->begin(dl::tmp_dir(*cache), name.value(), len.value());
  if (!id) {
    reject_save(call, id.error());
  } else {
    call.resolver.resolve(halmo_proto::json::Json(id.value()));
  }
}

// Reads no key: the whole body and its headers are the chunk.
Task<void> dl_chunk(App& app, Invocation call) {
  const auto table = app.find_state<dl::Dl>();
  if (!table) {
    not_built(call);
    co_return;
  }
  // The body is moved into parse_chunk, which yields the upload id, offset and bytes, or a
  // SaveError that is rejected like any other save failure.
  const auto chunk = dl::parse_chunk(std::move(call.body), call.headers);
  if (!chunk) {
    reject_save(call, chunk.error());
    co_return;
  }
  // The table's answer for the chunk is resolved as a plain JSON value.
  const auto got = table->chunk(chunk.value().id, chunk.value().off, chunk.value().bytes);
  if (!got) {
    reject_save(call, got.error());
  } else {
    call.resolver.resolve(halmo_proto::json::Json(got.value()));
  }
}

Task<void> dl_finish(App& app, Invocation call) {
  const auto id = arg<std::uint32_t>(call, "id");
  if (refused(call, id)) co_return;
  const auto sha256 = arg<std::string>(call, "sha256");
  if (refused(call, sha256)) co_return;
  const auto table = app.find_state<dl::Dl>();
  if (!table) {
    not_built(call);
    co_return;
  }
  // finish gives either a Ready upload or a SaveError before any blocking work starts. A rejection
  // here never reaches the blocking pool.
  auto ready = table->finish(id.value(), sha256.value());
  if (!ready) {
    reject_save(call, ready.error());
    co_return;
  }
  // The videos folder is read now, on the coroutine's thread. The Ready value sits behind a
  // shared_ptr and is moved into publish when the job runs.
  auto job = [videos = app.folders().videos(), ready = std::make_shared<dl::Ready>(std::move(ready).value())] {
    return dl::publish(videos, std::move(*ready));
  };
  const auto placed = co_await halmo_shell::blocking(std::move(job));
  answer_save(call, placed);
}

Task<void> dl_abort(App& app, Invocation call) {
  const auto id = arg<std::uint32_t>(call, "id");
  if (refused(call, id)) co_return;
  const auto table = app.find_state<dl::Dl>();
  if (!table) {
    not_built(call);
    co_return;
  }
  // abort returns nothing here, so once the id is read and the table exists, the call always
  // resolves with null.
  table->abort(id.value());
  call.resolver.resolve_json("null");
}

// Photos and spreadsheets: all testing, decoding and file work on the
// blocking pool.
template <typename Save>
Task<void> save_whole(App& app, Invocation call, std::optional<std::filesystem::path> folder) {
  auto name = arg<std::string>(call, "name");
  if (refused(call, name)) co_return;
  auto b64 = arg<std::string>(call, "b64");
  if (refused(call, b64)) co_return;
  const auto cache = app.folders().cache();
  if (!cache) {
    reject_save(call, dl::SaveError::Code::Io);
    co_return;
  }
  // Every capture is by value: the job holds no reference to the App or the Invocation while it
  // runs on the pool. The target folder may be empty and is passed to Save as it is.
  auto job = [tmp = dl::photo_tmp_dir(*cache), folder = std::move(folder), name = std::move(name).value(),
              b64 = std::move(b64).value()] { return Save{}(tmp, folder, name, b64); };
  const auto placed = co_await halmo_shell::blocking(std::move(job));
  answer_save(call, placed);
}

// Photos go to the pictures folder through dl::save_photo. Both save commands share save_whole's
// argument reading and answering.
Task<void> photo_save(App& app, Invocation call) {
  auto folder = app.folders().pictures();
  return save_whole<dl::save_photo>(app, std::move(call), std::move(folder));
}

// Spreadsheets go to the downloads folder through dl::save_xlsx.
Task<void> file_save(App& app, Invocation call) {
  auto folder = app.folders().downloads();
  return save_whole<dl::save_xlsx>(app, std::move(call), std::move(folder));
}

// ---- Local network ----
//
// Each command reads its arguments, "net" included, before any lock is taken
// or any datagram sent, then hands its whole exchange to one blocking job and
// awaits it; a job that ends without a result answers "no_socket".

void reject_lan(const Invocation& call, lan::LanError error) { call.resolver.reject_json(error.to_json()); }

template <typename T, typename Answer>
void answer_lan(const Invocation& call, const std::optional<halmo_proto::Result<T, lan::LanError>>& outcome,
                Answer&& to_json) {
  // There are three cases: no result at all becomes NoSocket, a LanError is rejected as JSON, and
  // a value is resolved through the caller's to_json.
  if (!outcome) {
    // Named through `Code`: g++ 12 stops with an internal error on the
    // enumerator `using enum` brings in when it is named inside a template.
    reject_lan(call, lan::LanError::Code::NoSocket);
  } else if (!*outcome) {
    reject_lan(call, outcome->error());
  } else {
    call.resolver.resolve(to_json(outcome->value()));
  }
}

// Builds a JSON array from each item's to_json_value, in input order. Instances such as
// json_list<lan::WifiNet> serve as answer_lan's converter.
template <typename T>
halmo_proto::json::Json json_list(const std::vector<T>& items) {
  halmo_proto::json::Array out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(item.to_json_value());
  return halmo_proto::json::Json(std::move(out));
}

Task<void> lan_find(App& app, Invocation call) {
  const auto extra = arg<std::vector<std::string>>(call, "extra");
  if (refused(call, extra)) co_return;
  const auto net = arg<std::optional<std::string>>(call, "net");
  if (refused(call, net)) co_return;
  const auto setup = app.find_state<lan::Setup>();
  if (!setup) {
    not_built(call);
    co_return;
  }
  // Targets are built from "extra" and the settings before "net" is checked. A bad "net" still
  // rejects before any socket opens.
  auto targets = lan::default_targets(extra.value(), setup->settings());
  // Only whether a usable "net" was given reaches the job; its numeric value is not used here.
  const auto given = lan::parse_net(net.value());
  if (!given) {
    reject_lan(call, given.error());
    co_return;
  }
  // The job reads the find timing and opens its socket on the pool thread, so socket setup happens
  // off the coroutine.
  auto job = [setup, targets = std::move(targets), net_given = given->has_value()] {
    return lan::discover(targets, setup->settings().find, net_given, setup->open_udp());
  };
  const auto found = co_await halmo_shell::blocking(std::move(job));
  answer_lan(call, found, json_list<lan::FoundCamera>);
}

// Rejects the call with "bad_input" when "net" is given but no integer.
bool bad_net(const Invocation& call, const std::optional<std::string>& net) {
  // setup_net accepts an absent or blank value. Only text that is not a 64-bit integer fails.
  const auto given = lan::setup_net(net);
  if (given) return false;
  reject_lan(call, given.error());
  return true;
}

Task<void> setup_hello(App& app, Invocation call) {
  const auto net = arg<std::optional<std::string>>(call, "net");
  if (refused(call, net)) co_return;
  const auto setup = app.find_state<lan::Setup>();
  if (!setup) {
    not_built(call);
    co_return;
  }
  if (bad_net(call, net.value())) co_return;
  // "net" is only validated. The hello goes to the address the Setup state holds, with its hello
  // timing.
  auto job = [setup] { return setup->hello(setup->camera_address(), setup->settings().hello); };
  const auto greeted = co_await halmo_shell::blocking(std::move(job));
  answer_lan(call, greeted,
             [](const lan::FoundCamera& camera) { return native::SetupInfo{camera}.to_json_value(); });
}

Task<void> setup_scan(App& app, Invocation call) {
  const auto net = arg<std::optional<std::string>>(call, "net");
  if (refused(call, net)) co_return;
  const auto setup = app.find_state<lan::Setup>();
  if (!setup) {
    not_built(call);
    co_return;
  }
  if (bad_net(call, net.value())) co_return;
  // scan fails with NotStarted unless an earlier setup_hello stored a session.
  auto job = [setup] { return setup->scan(setup->settings().scan); };
  const auto nets = co_await halmo_shell::blocking(std::move(job));
  answer_lan(call, nets, json_list<lan::WifiNet>);
}

Task<void> setup_wifi(App& app, Invocation call) {
  auto ssid = arg<std::string>(call, "ssid");
  if (refused(call, ssid)) co_return;
  auto psk = arg<std::string>(call, "psk");
  if (refused(call, psk)) co_return;
  const auto net = arg<std::optional<std::string>>(call, "net");
  if (refused(call, net)) co_return;
  const auto setup = app.find_state<lan::Setup>();
  if (!setup) {
    not_built(call);
    co_return;
  }
  if (bad_net(call, net.value())) co_return;
  // ssid and psk are moved into the job unchecked; Setup::wifi validates them before taking any
  // lock.
  auto job = [setup, ssid = std::move(ssid).value(), psk = std::move(psk).value()] {
    return setup->wifi(ssid, psk, setup->settings().wifi);
  };
  const auto ack = co_await halmo_shell::blocking(std::move(job));
  answer_lan(call, ack, [](const lan::SetupAck& done) { return done.to_json_value(); });
}

// ---- Updates, answered on the main thread ----

void update_now(App& app, Invocation& call) {
  // Main-thread handlers take the Invocation by reference and answer before returning.
  call.resolver.resolve(halmo_proto::json::Json(update::update_now(app)));
}

void update_check(App& app, Invocation& call) {
  // The check's outcome is not part of the reply, which is always null. update_status reports it
  // later.
  update::update_check(app);
  call.resolver.resolve_json("null");
}

void update_status(App& app, Invocation& call) { call.resolver.resolve(update::update_status(app)); }

// Each Command carries exactly one function pointer, the one its AnsweredOn value selects;
// handlers() calls only that one.
constexpr Command task(std::string_view name, Task<void> (*run)(App&, Invocation)) {
  return Command{name, AnsweredOn::TaskPool, nullptr, run};
}
constexpr Command main_thread(std::string_view name, void (*run)(App&, Invocation&)) {
  return Command{name, AnsweredOn::MainThread, run, nullptr};
}

// find_command scans this table in order, so a repeated name would resolve to its first entry.
constexpr std::array<Command, 15> kCommands = {
    task("api_fetch", api_fetch),
    task("api_warm", api_warm),
    task("dl_begin", dl_begin),
    task("dl_chunk", dl_chunk),
    task("dl_finish", dl_finish),
    task("dl_abort", dl_abort),
    task("photo_save", photo_save),
    task("file_save", file_save),
    task("lan_find", lan_find),
    task("setup_hello", setup_hello),
    task("setup_scan", setup_scan),
    task("setup_wifi", setup_wifi),
    main_thread("update_now", update_now),
    main_thread("update_check", update_check),
    main_thread("update_status", update_status),
};

}  // namespace

// The span views a static array and stays valid for the whole program.
std::span<const Command> commands() { return kCommands; }

const Command* find_command(std::string_view name) {
  const auto it = std::find_if(kCommands.begin(), kCommands.end(),
                               [name](const Command& command) { return command.name == name; });
  // An unknown name yields nullptr rather than throwing.
  return it == kCommands.end() ? nullptr : &*it;
}

bool handlers(App& app, Invocation& call) {
  const Command* command = find_command(call.command);
  // An unknown name returns false without touching the resolver, leaving the answer to the caller.
  if (command == nullptr) return false;
  if (command->answered_on == AnsweredOn::MainThread) {
    command->on_main(app, call);
  } else {
    // The call is moved into the coroutine, so after a true return the caller's Invocation is
    // moved-from for task commands.
    halmo_shell::spawn(command->on_task(app, std::move(call)));
  }
  return true;
}

}  // namespace halmo_app_lib
