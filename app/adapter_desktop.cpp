// What a run and its presenters use of the desktop module: the registry write, the window
// thread kept alive while the network part runs, the version, the notice box, and the banner
// with the hourglass.
#include "app/adapters.h"
#include "desktop/RunAside.h"
#include "desktop/UJCommon.h"
#include "desktop/WaitHint.h"

namespace autoreg {
namespace {

constexpr const char* kYearKey = "SOFTWARE\\Tesmirel\\Vantrelis\\";
constexpr const char* kYearValue = "regyccb";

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

void ShowNotice(const std::string& text) { ShowMsg(text, 0); }

BusySigns::BusySigns(const std::string& banner) {
  try {
    ShowWaitHint(banner, true);
    BusyCursor->BeginWait();
  } catch (...) {
    HideWaitHint();
    throw;
  }
}

BusySigns::~BusySigns() {
  HideWaitHint();
  BusyCursor->EndWait();
}

}  // namespace autoreg
