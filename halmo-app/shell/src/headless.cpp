/*
 * Runs a windowless event loop on the thread that calls run. Posted jobs queue under a mutex and
 * run one at a time until close_all sets the closing flag. Without a page callback the loop closes
 * right after ready, so the program ends once it is set up.
 */
#include "halmo_shell/headless.hpp"

namespace halmo_shell {

HeadlessBackend::HeadlessBackend(Page page) : page_(std::move(page)) {}

std::optional<std::string> HeadlessBackend::start() { return std::nullopt; }

void HeadlessBackend::run(const std::function<void()>& ready, const std::function<void()>& exit_requested) {
  ready();
  if (!page_) close_all();
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
    // Closing is checked before the queue, so jobs still waiting when close_all arrives never run.
    if (closing_) break;
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    // The lock is released while a job runs, so the job can post more work or call close_all
    // without deadlock.
    lock.unlock();
    job();
    lock.lock();
  }
  // Calls still queued belong to windows that are gone.
  jobs_.clear();
  lock.unlock();
  exit_requested();
}

void HeadlessBackend::post(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  wake_.notify_one();
}

std::optional<std::string> HeadlessBackend::create_window(App& app, const WindowConfig& window) {
  {
    std::lock_guard lock(mutex_);
    windows_.push_back(window.label);
  }
  if (page_) page_(app, window);
  return std::nullopt;
}

void HeadlessBackend::close_all() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  wake_.notify_one();
}

std::vector<std::string> HeadlessBackend::windows() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

}  // namespace halmo_shell
