#include "desktop/run_stop.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace autoreg {
namespace {

struct State {
  std::mutex mutex;
  std::condition_variable workDone;
  bool going = false;
  bool done = true;
  StopRequest requested = StopRequest::None;
  std::function<void()> stop;
};

State& TheRun() {
  static State state;
  return state;
}

}  // namespace

void RunStop::Begin(std::function<void()> stop) {
  State& s = TheRun();
  const std::lock_guard<std::mutex> lock(s.mutex);
  s.going = true;
  s.done = false;
  s.requested = StopRequest::None;
  s.stop = std::move(stop);
}

void RunStop::WorkDone() {
  State& s = TheRun();
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.done = true;
  }
  s.workDone.notify_all();
}

void RunStop::End() {
  State& s = TheRun();
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    s.going = false;
    s.done = true;
    s.stop = nullptr;
  }
  s.workDone.notify_all();
}

bool RunStop::Request(StopRequest what) {
  State& s = TheRun();
  std::function<void()> stop;
  {
    const std::lock_guard<std::mutex> lock(s.mutex);
    if (!s.going) return false;
    const bool first = s.requested == StopRequest::None;
    if (what == StopRequest::Close || first) s.requested = what;
    if (first) stop = s.stop;
  }
  if (stop) stop();
  return true;
}

StopRequest RunStop::Requested() {
  State& s = TheRun();
  const std::lock_guard<std::mutex> lock(s.mutex);
  return s.requested;
}

bool RunStop::AwaitWorkDone(int timeoutMs) {
  State& s = TheRun();
  std::unique_lock<std::mutex> lock(s.mutex);
  return s.workDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return !s.going || s.done; });
}

void RunStop::EndBeforeSessionEnds() {
  if (Request(StopRequest::Close)) AwaitWorkDone(5000);
}

}  // namespace autoreg
