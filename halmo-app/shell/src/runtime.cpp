/*
 * Runs the shared runtime: a task pool with one thread per hardware thread and at least two, and a
 * blocking pool capped at 512 threads whose idle threads end after ten seconds. Blocking threads
 * share one mutex-guarded queue and the idle and thread counters. submit starts a detached thread
 * only when queued jobs outnumber idle threads.
 */
#include "halmo_shell/runtime.hpp"

#include <algorithm>
#include <asio/co_spawn.hpp>
#include <thread>

namespace halmo_shell {

namespace {

constexpr std::size_t kMaxBlockingThreads = 512;
constexpr auto kBlockingKeepAlive = std::chrono::seconds(10);

// hardware_concurrency may report 0, so at least two task threads always run.
std::size_t task_threads() { return std::max<std::size_t>(2, std::thread::hardware_concurrency()); }

}  // namespace

BlockingPool::BlockingPool(std::size_t max_threads, std::chrono::steady_clock::duration keep_alive)
    : max_threads_(max_threads), keep_alive_(keep_alive) {}

void BlockingPool::submit(Job job) {
  std::lock_guard lock(mutex_);
  queue_.push_back(std::move(job));
  // Each idle thread takes one queued job; start a thread for the rest.
  if (idle_ < queue_.size() && threads_ < max_threads_) {
    ++threads_;
    std::thread([this] { work(); }).detach();
  }
  wake_.notify_one();
}

void BlockingPool::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    // wait_for with a predicate returns false only when the keep-alive passes with the queue still
    // empty; that thread then ends and lowers the thread count.
    const bool woke = wake_.wait_for(lock, keep_alive_, [this] { return !queue_.empty(); });
    --idle_;
    if (!woke) {
      --threads_;
      return;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

Runtime::Runtime() : tasks_(task_threads()), blocking_(kMaxBlockingThreads, kBlockingKeepAlive) {}

Runtime& Runtime::get() {
  // Allocated and never deleted, so no destructor runs when the process exits.
  static Runtime* const runtime = new Runtime();
  return *runtime;
}

void spawn(Task<void> task) {
  asio::co_spawn(Runtime::get().executor(), std::move(task), [](std::exception_ptr failure) {
    if (failure) std::rethrow_exception(failure);
  });
}

Task<void> sleep(std::chrono::steady_clock::duration duration) {
  asio::steady_timer timer(co_await asio::this_coro::executor, duration);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace halmo_shell
