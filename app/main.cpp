// Program entry: the modules' start-up hooks in order, the application object, its title,
// the main window and the message loop; then the window goes and the hooks run in reverse.
#include <windows.h>

#include <memory>

#include "app/AppSettings.h"
#include "app/ProductInfo.h"
#include "app/Startup.h"
#include "app/autoreg.h"
#include "ui/Application.h"

namespace {

// The run-time fatal-error report: the failure's own text is not shown, and the process ends
// with a non-zero code without ever showing its window.
int ReportFatalError() {
  MessageBoxW(nullptr, L"Runtime error: the program could not start.", L"Error", MB_OK | MB_ICONERROR);
  return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  using namespace autoreg;
  std::unique_ptr<ModuleStartup> modules;
  try {
    modules = std::make_unique<ModuleStartup>(ToolModules());
  } catch (...) {
    return ReportFatalError();
  }
  int exitCode = 0;
  try {
    TApplication app;
    Application->Initialize();
    LoadAppSettings();
    Application->SetTitle(kApplicationTitle);
    Form1 = Application->CreateForm<TForm1>();
    Application->Run();
    Form1 = nullptr;
  } catch (...) {
    Form1 = nullptr;
    exitCode = ReportFatalError();
  }
  modules.reset();
  return exitCode;
}
