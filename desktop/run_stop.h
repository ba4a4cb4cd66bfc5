// The one run that may be going, and the user's wish to end it: Esc cancels it and keeps the
// window; closing the window (its button, Alt+F4, the system menu) or Windows ending the
// session ends it and then the program. The window's thread asks; the run's work ends its
// waits at once and tidies up; afterwards the window's thread sees what was asked.
#pragma once

#include <functional>

namespace autoreg {

enum class StopRequest { None, Cancel, Close };

class RunStop {
 public:
  // A run begins; stop is called once, on the asking thread, at the first request.
  static void Begin(std::function<void()> stop);
  // The run's work is over (called by the thread that did it), so nothing of it is left
  // half done; AwaitWorkDone returns from then on.
  static void WorkDone();
  // The run has ended; what was asked stays readable through Requested until the next Begin.
  static void End();

  // Asks the going run to stop; false when none goes. Close outranks Cancel.
  static bool Request(StopRequest what);
  static StopRequest Requested();
  // Waits up to timeoutMs for the going run's work to be over; true at once when no run goes.
  static bool AwaitWorkDone(int timeoutMs);
  // Windows is ending the session: a going run is asked to close and given up to five
  // seconds to tidy up, before the process goes.
  static void EndBeforeSessionEnds();
};

}  // namespace autoreg
