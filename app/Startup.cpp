#include "app/Startup.h"

#include "desktop/UJCommon.h"
#include "ftp/UFtp.h"
#include "kp/UKP.h"

namespace autoreg {

ModuleStartup::ModuleStartup(std::vector<ModuleHooks> modules) {
  try {
    for (const ModuleHooks& m : modules) {
      m.initialize();
      started_.push_back(m);
    }
  } catch (...) {
    FinalizeStarted();
    throw;
  }
}

ModuleStartup::~ModuleStartup() { FinalizeStarted(); }

void ModuleStartup::FinalizeStarted() {
  while (!started_.empty()) {
    const ModuleHooks m = started_.back();
    started_.pop_back();
    m.finalize();
  }
}

std::vector<ModuleHooks> ToolModules() {
  return {
      {"UFtp", UFtp_Initialize, UFtp_Finalize},
      {"UJCommon", UJCommon_Initialize, UJCommon_Finalize},
      {"UKP", UKP_Initialize, UKP_Finalize},
  };
}

}  // namespace autoreg
