// The command line's runs, once the modules and the application object are up.
#pragma once

#include "app/CommandLine.h"

namespace autoreg {

// Runs what line asks for (not the window) and gives the exit code.
int RunCommand(const CommandLine& line);

}  // namespace autoreg
