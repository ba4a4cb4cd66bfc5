// What the user sees of a run's outcome: the window's button and the command line present
// the same outcome, and a failure through the same box. Windows only.
#pragma once

#include <functional>
#include <string>

#include "app/ToolServices.h"
#include "app/update/update_run.h"

namespace autoreg {

// The failure box of every run, window or command line: the text with its closing period,
// the application's title, the error icon.
void ShowFailure(const std::string& text);

// The update button's run: the banner and the hourglass while it runs, then one box. close
// closes the window, for a run the user ended by closing it.
void UpdateFromWindow(const ToolServices& tool, const std::function<void()>& close);

}  // namespace autoreg
