// The one run that may be going, and the user's wish to end it: Esc cancels it and keeps the
// window; closing the window (its button, Alt+F4, the system menu) or Windows ending the
// session ends it and then the program. The window's thread asks; the run's work ends its
// waits at once and tidies up; afterwards the window's thread sees what was asked. One per
// process, made by the program's entry and handed to the runs, the window and the
// application window.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

namespace autoreg {

enum class StopRequest { None, Cancel, Close };

class RunStop {
 public:
  RunStop() = default;
  RunStop(const RunStop&) = delete;
  RunStop& operator=(const RunStop&) = delete;

  // A run begins; stop is called once, on the asking thread, at the first request.
  void Begin(std::function<void()> stop);
  // The run's work is over (called by the thread that did it), so nothing of it is left
  // half done; AwaitWorkDone returns from then on.
  void WorkDone();
  // The run has ended; what was asked stays readable through Requested until the next Begin.
  void End();

  // Asks the going run to stop; false when none goes. Close outranks Cancel.
  bool Request(StopRequest what);
  StopRequest Requested();
  // Waits up to timeoutMs for the going run's work to be over; true at once when no run goes.
  bool AwaitWorkDone(int timeoutMs);
  // Windows is ending the session: a going run is asked to close and given up to five
  // seconds to tidy up, before the process goes.
  void EndBeforeSessionEnds();

 private:
  std::mutex mutex_;
  std::condition_variable workDone_;
  bool going_ = false;
  bool done_ = true;
  StopRequest requested_ = StopRequest::None;
  std::function<void()> stop_;
};

}  // namespace autoreg
