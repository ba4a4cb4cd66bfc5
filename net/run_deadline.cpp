/*
 * Ends network waits from a helper thread at the deadline, unless the watch is destroyed first.
 */
#include "net/run_deadline.h"

#include "net/deadline.h"
#include "net/socket.h"

namespace autoreg::net {

std::chrono::milliseconds RunDeadline::Left() const {
  return std::chrono::milliseconds(Deadline(end_).LeftMs());
}

DeadlineWatch::DeadlineWatch(const RunDeadline& deadline) {
  if (deadline.Passed()) {
    fired_ = true;
    CancelNetwork();
    return;
  }
  const auto end = deadline.End();
  thread_ = std::thread([this, end] {
    std::unique_lock<std::mutex> lock(mutex_);
    if (over_.wait_until(lock, end, [this] { return done_; })) return;
    // Set before the cancel, so a wait it ends already finds Fired() true.
    fired_ = true;
    CancelNetwork();
  });
}

DeadlineWatch::~DeadlineWatch() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  over_.notify_all();
  // The thread uses this object's members, so they must outlive it.
  if (thread_.joinable()) thread_.join();
}

}  // namespace autoreg::net
