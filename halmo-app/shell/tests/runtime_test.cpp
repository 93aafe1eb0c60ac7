/*
 * Exercises the task runtime. Spawned coroutines run on a pool thread, blocking() moves a job to a
 * separate blocking pool and gives nullopt when the job throws, that pool adds threads rather than
 * queue behind busy ones, and sleep() suspends for at least the duration. run_task bridges a
 * coroutine result back to the test thread.
 */
#include "halmo_shell/runtime.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <latch>
#include <stdexcept>
#include <thread>

namespace {

using halmo_shell::blocking;
using halmo_shell::spawn;
using halmo_shell::Task;
using namespace std::chrono_literals;

// Runs `task` on the task pool and waits for its value.
template <typename T>
T run_task(Task<T> task) {
  // spawn takes only Task<void>, so a wrapper coroutine awaits the task and passes its value
  // through the promise. The 10 s wait bounds the expectation, but get() still blocks if the value
  // never comes.
  std::promise<T> done;
  auto future = done.get_future();
  spawn([](Task<T> inner, std::promise<T> out) -> Task<void> {
    out.set_value(co_await std::move(inner));
  }(std::move(task), std::move(done)));
  EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
  return future.get();
}

TEST(ShellRuntime, TasksRunOffTheCallingThread) {
  const auto caller = std::this_thread::get_id();
  const auto worker = run_task([]() -> Task<std::thread::id> { co_return std::this_thread::get_id(); }());
  EXPECT_NE(worker, caller);
}

TEST(ShellRuntime, BlockingJobsGiveTheirValueOrNothingWhenTheyFail) {
  const auto result = run_task([]() -> Task<std::pair<std::optional<int>, std::optional<int>>> {
    auto good = co_await blocking([] { return 42; });
    // The exception does not leave blocking(): the awaited result is an empty optional.
    auto bad = co_await blocking([]() -> int { throw std::runtime_error("socket gone"); });
    co_return std::pair{good, bad};
  }());
  EXPECT_EQ(result.first, 42);
  EXPECT_EQ(result.second, std::nullopt);
}

// Two blocking jobs that can only finish together: the pool must run them at
// once, whatever else it is doing.
TEST(ShellRuntime, BlockingPoolGrowsWhenEveryThreadIsBusy) {
  // Both the job submitted directly and the one run through blocking() wait on a latch of two.
  // Neither returns until both run at the same time, so a pool running them one after another
  // would hang here.
  auto meet = std::make_shared<std::latch>(2);
  const auto both = run_task([](std::shared_ptr<std::latch> latch) -> Task<bool> {
    std::promise<bool> other;
    auto other_done = other.get_future();
    halmo_shell::Runtime::get().blocking_pool().submit(halmo_shell::Job([latch, other = std::move(other)]() mutable {
      latch->arrive_and_wait();
      other.set_value(true);
    }));
    auto job = [latch] {
      latch->arrive_and_wait();
      return true;
    };
    auto mine = co_await blocking(std::move(job));
    // Blocking on other_done inside the task is acceptable only because the latch already
    // guarantees the other job has finished or is about to.
    co_return mine.value_or(false) && other_done.get();
  }(meet));
  EXPECT_TRUE(both);
}

TEST(ShellRuntime, SleepResumesAfterTheDuration) {
  const auto start = std::chrono::steady_clock::now();
  run_task([]() -> Task<int> {
    co_await halmo_shell::sleep(50ms);
    co_return 0;
  }());
  // The steady clock is used so that a wall-clock change cannot shorten the measured interval.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

}  // namespace
