#include "desktop/run_stop.h"

#include <chrono>

namespace autoreg {

void RunStop::Begin(std::function<void()> stop) {
  const std::lock_guard<std::mutex> lock(mutex_);
  going_ = true;
  done_ = false;
  requested_ = StopRequest::None;
  stop_ = std::move(stop);
}

void RunStop::WorkDone() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  workDone_.notify_all();
}

void RunStop::End() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    going_ = false;
    done_ = true;
    stop_ = nullptr;
  }
  workDone_.notify_all();
}

bool RunStop::Request(StopRequest what) {
  std::function<void()> stop;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!going_) return false;
    const bool first = requested_ == StopRequest::None;
    if (what == StopRequest::Close || first) requested_ = what;
    if (first) stop = stop_;
  }
  if (stop) stop();
  return true;
}

StopRequest RunStop::Requested() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return requested_;
}

bool RunStop::AwaitWorkDone(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return workDone_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                            [&] { return !going_ || done_; });
}

void RunStop::EndBeforeSessionEnds() {
  if (Request(StopRequest::Close)) AwaitWorkDone(5000);
}

}  // namespace autoreg
