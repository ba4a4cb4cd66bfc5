// The tool's modules come up in a fixed order and go down in the reverse one. A module that
// fails to come up takes down those already up, in reverse, and the failure goes on to the
// caller before any window exists.
#pragma once

#include <vector>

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

// UFtp, UJCommon, UKP.
std::vector<ModuleHooks> ToolModules();

}  // namespace autoreg
