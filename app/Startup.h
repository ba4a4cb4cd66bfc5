// The tool's modules come up in a fixed order and go down in the reverse one. A module that
// fails to come up takes down those already up, in reverse, and the failure goes on to the
// caller before any window exists.
#pragma once

#include <vector>

#include "app/CommandLine.h"

namespace autoreg {

struct ModuleHooks {
  const char* name;
  void (*initialize)();
  void (*finalize)();
};

class ModuleStartup {
 public:
  explicit ModuleStartup(std::vector<ModuleHooks> modules);
  ~ModuleStartup();
  ModuleStartup(const ModuleStartup&) = delete;
  ModuleStartup& operator=(const ModuleStartup&) = delete;

 private:
  void FinalizeStarted();
  std::vector<ModuleHooks> started_;
};

// The FTP client, the busy cursor and the invoicing system, in that order.
std::vector<ModuleHooks> ToolModules();

// The whole program run by the entry point: the modules' start-up hooks in order, the
// application object, its title, the settings, the main window and the message loop; then
// the window goes and the hooks run in reverse. A failure on the way up shows the run-time
// fatal-error box (not the failure's own text) and gives exit code 1, with no window shown.
// A command line that asks for a run without the window gets that run instead of the window,
// and its exit code.
int RunTool(std::vector<ModuleHooks> modules, const CommandLine& line = {});

}  // namespace autoreg
