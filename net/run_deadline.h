// The time a whole run may take, from the user's click (or the start of /update) to its
// result, whatever the servers do: each wait of the exchange has a limit of its own, but a
// server that answers just in time, again and again, could otherwise hold a run for weeks.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace autoreg::net {

// The longest a run may take, from the click (or the start of /update) to its result, retries
// of a scheduled run included.
inline constexpr std::chrono::minutes kRunBound{5};

// When the run must have ended. A value: a caller that makes several attempts hands the same
// one to each, so that all of them together end by it.
class RunDeadline {
 public:
  using Clock = std::chrono::steady_clock;

  static RunDeadline FromNow(std::chrono::milliseconds bound) {
    return RunDeadline(Clock::now() + bound, bound);
  }
  Clock::time_point End() const { return end_; }
  // The whole bound, as the user is told it.
  std::chrono::milliseconds Bound() const { return bound_; }
  // What is left of it; zero once it has passed.
  std::chrono::milliseconds Left() const;
  bool Passed() const { return Clock::now() >= end_; }

 private:
  RunDeadline(Clock::time_point end, std::chrono::milliseconds bound) : end_(end), bound_(bound) {}
  Clock::time_point end_;
  std::chrono::milliseconds bound_;
};

// While it lives, the deadline ends every network wait as the user's Esc does (CancelNetwork):
// the exchange stops at once, wherever it waits, and tidies up. Fired tells afterwards whether
// it was the deadline that ended them. A deadline already passed fires at once.
class DeadlineWatch {
 public:
  explicit DeadlineWatch(const RunDeadline& deadline);
  ~DeadlineWatch();
  DeadlineWatch(const DeadlineWatch&) = delete;
  DeadlineWatch& operator=(const DeadlineWatch&) = delete;

  bool Fired() const { return fired_; }

 private:
  std::mutex mutex_;
  std::condition_variable over_;
  bool done_ = false;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

}  // namespace autoreg::net
