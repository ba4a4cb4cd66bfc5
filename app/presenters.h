// What the user sees of a run's outcome: the window's button and the command line present
// the same outcome, and a failure through the same box. Windows only.
#pragma once

#include <functional>
#include <string>

#include "app/tool_services.h"
#include "app/update/update_run.h"

namespace autoreg {

class ApplicationWindow;

// The update button's run: the banner and the hourglass while it runs, then one box, owned by
// app's window; a failure's is app's failure display (ShowFailure), as the command line's is.
// close closes the window, for a run the user ended by closing it.
void UpdateFromWindow(ApplicationWindow& app, const ToolServices& tool,
                      const std::function<void()>& close);

}  // namespace autoreg
