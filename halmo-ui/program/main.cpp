// The page program's entry point. The browser side of the page (page.js)
// builds elements and carries calls to the page bridge; everything the page
// says and decides is here.
#include <emscripten.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "start.hpp"

extern "C" {

// Supplied by page.js.
void halmo_page_show(const char* product, const char* logo, const char* line, const char* state);
void halmo_page_set_line(const char* line, const char* state);
// Starts one command call through the page bridge; 0 when the page has no
// bridge, and then no answer ever comes for `id`.
int halmo_page_invoke(std::uint32_t id, const char* command, const char* args);

// The bridge settled call `id`: resolved (1) or rejected (0) with `json`.
EMSCRIPTEN_KEEPALIVE void halmo_page_answer(std::uint32_t id, int resolved, const char* json);
}

namespace {

// A settled call: whether it resolved, and the JSON text of its value.
using Answer = std::function<void(bool resolved, std::string_view json)>;

// Calls waiting for the bridge. The page program is single-threaded: every
// answer arrives from the browser's event loop, never while another runs.
class Calls {
 public:
  // False when the page has no bridge; `answer` is then dropped.
  bool invoke(std::string_view command, std::string_view args, Answer answer) {
    const std::uint32_t id = next_++;
    pending_.emplace(id, std::move(answer));
    const std::string name(command);
    const std::string body(args);
    if (halmo_page_invoke(id, name.c_str(), body.c_str()) != 0) return true;
    pending_.erase(id);
    return false;
  }

  void settle(std::uint32_t id, bool resolved, std::string_view json) {
    const auto found = pending_.find(id);
    if (found == pending_.end()) return;  // settled once already
    Answer answer = std::move(found->second);
    pending_.erase(found);
    answer(resolved, json);
  }

 private:
  std::uint32_t next_ = 1;
  std::unordered_map<std::uint32_t, Answer> pending_;
};

Calls& calls() {
  static Calls instance;
  return instance;
}

void show_line(const halmo_ui::start::Line& line) {
  const std::string state(line.state);
  halmo_page_set_line(line.text.c_str(), state.c_str());
}

}  // namespace

extern "C" void halmo_page_answer(std::uint32_t id, int resolved, const char* json) {
  calls().settle(id, resolved != 0, json == nullptr ? std::string_view("null") : std::string_view(json));
}

int main() {
  namespace start = halmo_ui::start;
  const auto first = start::waiting();
  const std::string product(start::kProductName);
  const std::string logo(start::kLogo);
  const std::string state(first.state);
  halmo_page_show(product.c_str(), logo.c_str(), first.text.c_str(), state.c_str());

  const bool sent = calls().invoke(start::kStatusCommand, "{}", [](bool resolved, std::string_view json) {
    show_line(resolved ? start::answered(json) : start::refused());
  });
  if (!sent) show_line(start::no_bridge());
  return 0;
}
