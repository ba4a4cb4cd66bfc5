// Long work (the network exchange) off the window's thread, while that thread keeps the
// program alive: it paints, it answers the system (so the window is never reported as hung),
// and it drops the keyboard and mouse input meant for the program's windows, as a blocked
// thread would have. Windows only.
#pragma once

#include <functional>

namespace autoreg {

class RunStop;

// Runs work on a thread of its own and returns when it has ended; a failure it raised is
// raised again here, on the window's thread. Meanwhile sent messages are answered and paint
// requests handled; keyboard and mouse input that arrives before the work ends is dropped;
// other posted messages wait for the loop after the run; a request to quit is kept and
// posted again once the work has ended.
//
void RunAside(const std::function<void()>& work);

// The same, and the user can end the run through runStop: Esc among the dropped input asks to
// cancel, Alt+F4, a press on the caption's close button, and a posted WM_CLOSE or SC_CLOSE ask
// to close; stop is called at the first request (it must make work end soon), and
// runStop.Requested tells the caller afterwards what was asked.
void RunAside(RunStop& runStop, const std::function<void()>& work,
              const std::function<void()>& stop);

}  // namespace autoreg
