// The command line's runs, once the process-wide objects and the application object are up.
#pragma once

#include "app/command_line.h"
#include "app/update/update_run.h"

namespace autoreg {

// Runs what line asks for (not the window) with services, and gives the exit code.
int RunCommand(const CommandLine& line, const RunServices& services);

}  // namespace autoreg
