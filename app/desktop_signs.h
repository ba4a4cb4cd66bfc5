// What the window's run, the command line and the log use of the desktop module: the version,
// the notice box, and the banner with the hourglass. Windows only.
#pragma once

#include <string>

namespace autoreg {

class ApplicationWindow;
class BusyCursor;

// The executable's version, as the window caption and the log show it.
std::string ToolVersion();

// A box with the run's news (success, or the cancel the user asked for), owned by app's window.
void ShowNotice(ApplicationWindow& app, const std::string& text);

// The banner (owned by app's window) and the hourglass of a run from the window, up while it
// lives. A banner that cannot come up takes the hourglass with it: nothing stays behind. Both
// are down before the destructor returns, so before any box of the run's end.
class BusySigns {
 public:
  BusySigns(ApplicationWindow& app, const std::string& banner, BusyCursor& cursor);
  ~BusySigns();
  BusySigns(const BusySigns&) = delete;
  BusySigns& operator=(const BusySigns&) = delete;

 private:
  ApplicationWindow& app_;
  BusyCursor& cursor_;
};

}  // namespace autoreg
