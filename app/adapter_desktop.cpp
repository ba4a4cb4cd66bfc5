// What a run and its presenters use of the desktop module: the registry write, the window
// thread kept alive while the network part runs, the version, the notice box, and the banner
// with the hourglass.
#include "app/adapters.h"
#include "app/year_key.h"
#include "common/registry_write.h"
#include "desktop/busy_cursor.h"
#include "desktop/message_box.h"
#include "desktop/run_aside.h"
#include "desktop/version_info.h"
#include "desktop/wait_hint.h"

namespace autoreg {
namespace {

class RegistryYears : public YearStore {
 public:
  void WriteYear(const std::string& year) override {
    WriteRegString(kYearKey, kYearValue, year, RootKey::LocalMachine);
  }
};

class Aside : public AsideRunner {
 public:
  void Run(const std::function<void()>& work, const std::function<void()>& stop) override {
    RunAside(work, stop);
  }
};

}  // namespace

std::unique_ptr<YearStore> RegistryYearStore() { return std::make_unique<RegistryYears>(); }
std::unique_ptr<AsideRunner> WindowThreadAside() { return std::make_unique<Aside>(); }

std::string ToolVersion() { return GetFileVersionString(); }

void ShowNotice(ApplicationWindow& app, const std::string& text) {
  ShowMessageBox(app, text, MessageKind::Information);
}

BusySigns::BusySigns(ApplicationWindow& app, const std::string& banner, BusyCursor& cursor)
    : cursor_(cursor) {
  try {
    ShowWaitHint(app, banner, true);
    cursor_.BeginWait();
  } catch (...) {
    HideWaitHint();
    throw;
  }
}

BusySigns::~BusySigns() {
  HideWaitHint();
  cursor_.EndWait();
}

}  // namespace autoreg
