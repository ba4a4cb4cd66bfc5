// The tool's one window (class "TForm1"): three numbered steps with the help link in a group,
// the update and exit buttons, and the owner notice at the foot. One window procedure; its
// state hangs on the window and goes with it.
#pragma once

#include <windows.h>

#include <string>

namespace autoreg {

class ApplicationWindow;
class ToolServices;

// The window's controls, for whoever looks at the window from outside (the tests).
struct MainWindowControls {
  HWND update_button, exit_button, owner_notice, steps_group;
  // Step 1 goes on in a second, indented label; step 3 points at the help link below it.
  HWND step1, step1_more, step2, step3, help_link;
  // Under the instructions, when the settings give the provider's hotline; else null.
  HWND hotline;
};

// Made hidden, centred on the screen, owned by app's window, which also shows its boxes and
// its failures, and ends the loop when the window closes; app outlives it. help_address:
// what the help link opens; it shows a web address as it is, and the guide beside the
// executable by its name (its path may be longer than the window is wide). tool: what the
// update button runs with; without it (a window made only to be looked at) the button does
// nothing. hotline: the provider's hotline, shown under the instructions; "" shows none.
// Throws when Windows cannot make the window.
HWND CreateMainWindow(ApplicationWindow& app, const std::string& help_address,
                      const ToolServices* tool, const std::string& hotline = "");

MainWindowControls MainWindowControlsOf(HWND main_window);

// The instructions and the link in the high-contrast scheme's text colour (on), or in maroon
// (off). The window follows the system's setting by itself; tests switch it here.
void ShowMainWindowInHighContrast(HWND main_window, bool on);

}  // namespace autoreg
