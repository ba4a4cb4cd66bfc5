// The whole program as the entry point runs it.
#pragma once

#include "app/command_line.h"
#include "app/process_objects.h"

namespace autoreg {

// Makes the process-wide objects (make), then the application object with its title, reads
// the settings, and shows the main window until it closes; then everything goes in reverse.
// A failure on the way up shows the run-time fatal-error box (not the failure's own text) and
// gives exit code 1, with no window shown. A command line that asks for a run without the
// window gets that run instead of the window, and its exit code.
int RunTool(const CommandLine& line = {}, const MakeProcessObjects& make = MakeRealProcessObjects);

}  // namespace autoreg
