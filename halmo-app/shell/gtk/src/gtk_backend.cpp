#include "halmo_shell/gtk_backend.hpp"

#include <gtk/gtk.h>

#include <algorithm>
#include <vector>

#include "observer.hpp"
#include "web.hpp"
#include "window_settings.hpp"

namespace halmo_shell {

namespace {

using gtk::WebHost;
using gtk::WebWindow;

using MainJob = std::function<void()>;

gboolean run_job(gpointer job) noexcept {
  (*static_cast<MainJob*>(job))();
  return G_SOURCE_REMOVE;
}

void drop_job(gpointer job) noexcept { delete static_cast<MainJob*>(job); }

class GtkBackend final : public Backend {
 public:
  // The program's windows have no observer.
  explicit GtkBackend(std::unique_ptr<gtk::Observer> observer) : observer_(std::move(observer)) {}

  std::optional<std::string> start() override {
    if (!gtk_init_check(nullptr, nullptr)) return std::string("GTK cannot open the display");
    if (observer_) return observer_->start();
    return std::nullopt;
  }

  void run(const std::function<void()>& ready, const std::function<void()>& exit_requested) override {
    exit_requested_ = &exit_requested;
    loop_ = g_main_loop_new(nullptr, FALSE);
    post([this, &ready] {
      ready();
      // A configuration without windows has nothing to wait for.
      if (windows_.empty()) end_loop();
    });
    g_main_loop_run(loop_);
    g_main_loop_unref(loop_);
    loop_ = nullptr;
    exit_requested_ = nullptr;
  }

  // Every job runs on the main thread in the order posted, at the loop's
  // default priority, so page requests and answers are not starved by
  // drawing.
  void post(std::function<void()> job) override {
    g_idle_add_full(G_PRIORITY_DEFAULT, &run_job, new MainJob(std::move(job)), &drop_job);
  }

  std::optional<std::string> create_window(App& app, const WindowConfig& window) override {
    if (auto refusal = gtk::unsupported_setting(window)) return refusal;
    if (!host_) {
      auto host = WebHost::create(app, *this, observer_.get());
      if (!host) return host.error();
      host_ = std::move(host).value();
    }
    windows_.push_back(WebWindow::open(*host_, window, [this](WebWindow* gone) { closed(gone); }));
    return std::nullopt;
  }

  void close_all() override {
    if (windows_.empty()) {
      end_loop();
      return;
    }
    // Each destruction takes its window out of the list.
    const std::vector<WebWindow*> open = windows_;
    for (WebWindow* window : open) window->destroy();
  }

  void cleanup() override {}

 private:
  void closed(WebWindow* window) {
    windows_.erase(std::remove(windows_.begin(), windows_.end(), window), windows_.end());
    if (windows_.empty()) end_loop();
  }

  // The last window has gone: the exit request, then the loop ends. It is
  // never held back.
  void end_loop() {
    if (ending_ || loop_ == nullptr) return;
    ending_ = true;
    if (exit_requested_) (*exit_requested_)();
    g_main_loop_quit(loop_);
  }

  std::unique_ptr<gtk::Observer> observer_;
  std::unique_ptr<WebHost> host_;
  std::vector<WebWindow*> windows_;
  GMainLoop* loop_ = nullptr;
  const std::function<void()>* exit_requested_ = nullptr;
  bool ending_ = false;
};

}  // namespace

std::unique_ptr<Backend> gtk_backend() { return std::make_unique<GtkBackend>(nullptr); }

std::unique_ptr<Backend> gtk::gtk_backend_observed_by(std::unique_ptr<Observer> observer) {
  return std::make_unique<GtkBackend>(std::move(observer));
}

}  // namespace halmo_shell
