// The asynchronous runtime of the native side: a task pool that runs
// coroutines (commands, page requests, the update task) and a blocking pool
// for work that must hold a thread while it waits (UDP exchanges, file
// placement). The main thread never runs either; it only starts tasks.
//
// A task is an `asio::awaitable`; it may sleep, await a blocking job, or use
// any Asio operation on its executor without holding a thread while it waits.
//
// Caution with g++ 12: a temporary lambda that captures by copy, or any
// temporary aggregate holding something with a destructor, built inside a
// co_await expression is destroyed twice (a shared_ptr captured that way
// loses a reference). Name such a value first, then await:
//
//   auto job = [setup] { return setup->hello(); };   // not inside co_await
//   auto found = co_await blocking(std::move(job));
#pragma once

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

namespace halmo_shell {

template <typename T = void>
using Task = asio::awaitable<T>;

// A move-only job for the blocking pool.
class Job {
 public:
  template <typename F>
  explicit Job(F fn) : impl_(std::make_unique<Impl<F>>(std::move(fn))) {}
  void operator()() { impl_->run(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
  };
  template <typename F>
  struct Impl final : Base {
    explicit Impl(F f) : fn(std::move(f)) {}
    void run() override { fn(); }
    F fn;
  };
  std::unique_ptr<Base> impl_;
};

// Threads for blocking work: a new thread starts when every thread is busy
// (up to `max_threads`), and a thread left idle for `keep_alive` ends.
class BlockingPool {
 public:
  BlockingPool(std::size_t max_threads, std::chrono::steady_clock::duration keep_alive);
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  void submit(Job job);

 private:
  void work();

  const std::size_t max_threads_;
  const std::chrono::steady_clock::duration keep_alive_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
};

class Runtime {
 public:
  // The process-wide runtime, created on first use and never torn down: the
  // process ends with its tasks still running.
  static Runtime& get();

  asio::thread_pool::executor_type executor() { return tasks_.get_executor(); }
  BlockingPool& blocking_pool() { return blocking_; }

 private:
  Runtime();

  asio::thread_pool tasks_;
  BlockingPool blocking_;
};

// Starts a task on the task pool and returns at once. An exception escaping
// the task ends the process: a command must answer, never vanish.
void spawn(Task<void> task);

// Runs `fn` on the blocking pool and resumes on the awaiting task's executor
// with its result, or with nothing when the job ended without one (it threw).
// Name the job before awaiting it (see the note at the top of this file).
template <typename F>
Task<std::optional<std::invoke_result_t<F&>>> blocking(F fn) {
  using T = std::invoke_result_t<F&>;
  static_assert(!std::is_void_v<T>, "a blocking job returns a value");
  return asio::async_initiate<decltype(asio::use_awaitable), void(std::optional<T>)>(
      [](auto handler, F job) {
        auto executor = asio::get_associated_executor(handler);
        Runtime::get().blocking_pool().submit(
            Job([job = std::move(job), handler = std::move(handler), executor]() mutable {
              std::optional<T> out;
              try {
                out.emplace(job());
              } catch (...) {
                out.reset();
              }
              asio::post(executor, [handler = std::move(handler), out = std::move(out)]() mutable {
                std::move(handler)(std::move(out));
              });
            }));
      },
      asio::use_awaitable, std::move(fn));
}

// Resumes after `duration` without holding a thread.
Task<void> sleep(std::chrono::steady_clock::duration duration);

}  // namespace halmo_shell
