// halmo-invoke: the native side without a window, driven by JSON lines, for
// end-to-end tests of the commands. It starts exactly as the program does
// and plays the page of window "main" with local content.
//
//   stdin:  one call per line: {"cmd": NAME, "args": {...}}, "args" {} when
//           left out. Optional keys: "raw" (Base64 bytes sent as a byte-buffer
//           body instead of "args"), "headers" (an object of texts),
//           "window" (the calling window's label, "main" when left out),
//           "origin" ("local" when left out, else the URL of a remote page).
//   stdout: one line per call: "ok <json>" when it resolved, "err <json>"
//           when it was rejected; "bad <json string>" for a line that is no
//           call. Each call is answered before the next line is read.
//
// At the end of input the window closes and the program ends as it does
// when its window is closed. Folders follow HOME and XDG_*.
//
//   halmo-invoke [--ca-file <PEM file>] [--lan-broadcast <IPv4>] [--lan-camera <IPv4>]
//                [--lan-port <port>] [--lan-timing <find|hello|scan|wifi>=<window ms>,<every ms>,<sends>]...
//   --ca-file  the shell's HTTP client trusts the file's certificates besides
//              the compiled-in roots (for a TLS server a test runs on
//              loopback).
//   --lan-*    where the local-network commands send (the discovery's
//              broadcast target, the camera's setup address, the port) and
//              their schedules, so that they reach a camera simulator on
//              loopback (tools/halmo-camsim).
//   The program itself has none of these settings.
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "halmo_app_lib/context.hpp"
#include "halmo_app_testing/run_on.hpp"
#include "halmo_proto/base64.hpp"
#include "halmo_proto/json.hpp"
#include "halmo_proto/text.hpp"
#include "halmo_shell/headless.hpp"

namespace {

namespace json = halmo_proto::json;
using halmo_shell::App;
using halmo_shell::Invocation;

struct Outcome {
  bool resolved;
  std::string json;
};

// A call from one input line, or the reason it is none.
halmo_proto::Result<Invocation, std::string> read_call(std::string_view line, std::promise<Outcome>& answer) {
  using halmo_proto::Err;
  const auto request = json::parse(line);
  if (!request || !request->is_object()) return Err(std::string("a line must be one JSON object"));
  const json::Json* name = request->find("cmd");
  if (name == nullptr || !name->is_string()) return Err(std::string("\"cmd\" must be a string"));

  Invocation call{*name->as_string(), json::Json::object(), {}, "main", "main", halmo_shell::Origin::local_page(),
                  halmo_shell::Resolver([&answer](bool resolved, std::string text) {
                    answer.set_value(Outcome{resolved, std::move(text)});
                  })};
  if (const json::Json* args = request->find("args")) call.body = *args;
  if (const json::Json* raw = request->find("raw")) {
    const auto bytes = raw->is_string() ? halmo_proto::base64::decode(*raw->as_string()) : std::nullopt;
    if (!bytes) return Err(std::string("\"raw\" must be Base64"));
    call.body = halmo_shell::Bytes(bytes->begin(), bytes->end());
  }
  if (const json::Json* headers = request->find("headers")) {
    if (!headers->is_object()) return Err(std::string("\"headers\" must be an object"));
    for (const auto& [key, value] : *headers->as_object()) {
      if (!value.is_string()) return Err(std::string("header values must be strings"));
      call.headers.add(key, *value.as_string());
    }
  }
  if (const json::Json* window = request->find("window")) {
    if (!window->is_string()) return Err(std::string("\"window\" must be a string"));
    call.window = *window->as_string();
    call.webview = call.window;
  }
  if (const json::Json* origin = request->find("origin")) {
    if (!origin->is_string()) return Err(std::string("\"origin\" must be a string"));
    if (*origin->as_string() != "local") call.origin = halmo_shell::Origin::remote(*origin->as_string());
  }
  return call;
}

// The page: reads calls on a thread of its own and hands each to the main
// thread, as a window's page would.
void play_page(App& app, const halmo_shell::WindowConfig&) {
  std::thread([&app] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      std::promise<Outcome> answer;
      auto call = read_call(line, answer);
      if (!call) {
        std::cout << "bad " << json::quote(call.error()) << std::endl;
        continue;
      }
      app.post([&app, call = std::move(call).value()]() mutable { app.invoke(std::move(call)); });
      const Outcome outcome = answer.get_future().get();
      std::cout << (outcome.resolved ? "ok " : "err ") << outcome.json << std::endl;
    }
    app.post([&app] { app.request_exit(); });
  }).detach();
}

// "<window ms>,<every ms>,<sends>" into the schedule it names.
bool read_timing(std::string_view text, halmo_app_lib::lan::Settings& lan) {
  using halmo_app_lib::lan::Timing;
  const std::size_t equals = text.find('=');
  const std::string_view name = text.substr(0, equals);
  Timing* timing = name == "find"    ? &lan.find
                         : name == "hello" ? &lan.hello
                         : name == "scan"  ? &lan.scan
                         : name == "wifi"  ? &lan.wifi
                                           : nullptr;
  if (timing == nullptr || equals == std::string_view::npos) return false;
  std::string_view rest = text.substr(equals + 1);
  std::uint64_t values[3];
  for (std::uint64_t& value : values) {
    const std::size_t comma = std::min(rest.find(','), rest.size());
    const auto number = halmo_proto::text::parse_decimal(rest.substr(0, comma), UINT32_MAX);
    if (!number) return false;
    value = *number;
    rest = rest.substr(std::min(comma + 1, rest.size()));
  }
  if (!rest.empty()) return false;
  *timing = Timing{std::chrono::milliseconds(values[0]), std::chrono::milliseconds(values[1]),
                    static_cast<std::uint32_t>(values[2])};
  return true;
}

// The settings the options give, or the reason they give none.
halmo_proto::Result<halmo_app_testing::TestSettings, std::string> read_options(int argc, char** argv) {
  using halmo_proto::Err;
  halmo_app_testing::TestSettings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (i + 1 == argc) return Err("unknown option or missing value: " + std::string(option));
    const std::string_view value = argv[++i];
    bool read = false;
    if (option == "--ca-file") {
      std::ifstream in{std::string(value), std::ios::binary};
      std::ostringstream pem;
      pem << in.rdbuf();
      if (!in || pem.str().empty()) return Err("cannot read the certificates of " + std::string(value));
      settings.extra_roots += pem.str();
      settings.extra_roots += '\n';
      read = true;
    } else if (option == "--lan-broadcast" || option == "--lan-camera") {
      const auto address = halmo_app_lib::lan::parse_ipv4(value);
      if (address) (option == "--lan-camera" ? settings.lan.camera : settings.lan.broadcast) = *address;
      read = address.has_value();
    } else if (option == "--lan-port") {
      const auto port = halmo_proto::text::parse_decimal(value, UINT16_MAX);
      if (port) settings.lan.port = static_cast<std::uint16_t>(*port);
      read = port.has_value();
    } else if (option == "--lan-timing") {
      read = read_timing(value, settings.lan);
    } else {
      return Err("unknown option: " + std::string(option));
    }
    if (!read) return Err("bad value for " + std::string(option) + ": " + std::string(value));
  }
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  auto settings = read_options(argc, argv);
  if (!settings) {
    std::cerr << "halmo-invoke: " << settings.error()
              << "\nusage: halmo-invoke [--ca-file <PEM file>] [--lan-broadcast <IPv4>] [--lan-camera <IPv4>]"
                 " [--lan-port <port>] [--lan-timing <find|hello|scan|wifi>=<window ms>,<every ms>,<sends>]...\n";
    return 2;
  }
  halmo_app_testing::run_on(std::make_unique<halmo_shell::HeadlessBackend>(play_page), halmo_app_lib::context::inner,
                            settings.value());
}
