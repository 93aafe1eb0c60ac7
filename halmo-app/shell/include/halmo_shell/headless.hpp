// The windowless back end: an event loop on the main thread with a job
// queue, and windows that exist only as a label and a page driver. Tests and
// halmo-invoke use it to run the native side exactly as start-up does, with
// a driver that plays the page's part. Nothing is shown, so the settings of
// how a window looks mean nothing here and none is refused.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "halmo_shell/app.hpp"

namespace halmo_shell {

class HeadlessBackend final : public Backend {
 public:
  // What a window's page does, started on the main thread when the window is
  // created. It calls the native side through `App::invoke` (from the main
  // thread, e.g. by `App::post`) and ends the program with
  // `App::request_exit`. Without a page, every window closes as soon as the
  // loop is ready.
  using Page = std::function<void(App& app, const WindowConfig& window)>;

  explicit HeadlessBackend(Page page = {});

  std::optional<std::string> start() override;
  void run(const std::function<void()>& ready, const std::function<void()>& exit_requested) override;
  void post(std::function<void()> job) override;
  std::optional<std::string> create_window(App& app, const WindowConfig& window) override;
  void close_all() override;
  void cleanup() override {}

  // Labels of the windows created so far, in order.
  std::vector<std::string> windows() const;

 private:
  Page page_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::string> windows_;
  bool closing_ = false;
};

}  // namespace halmo_shell
