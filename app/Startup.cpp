#include "app/Startup.h"

#include <windows.h>

#include <memory>

#include "app/AppSettings.h"
#include "app/CommandRun.h"
#include "app/Presenters.h"
#include "app/ToolServices.h"
#include "app/event_record.h"
#include "app/main_window.h"
#include "app/texts.h"
#include "desktop/busy_cursor.h"
#include "ftp/UFtp.h"
#include "kp/invoicing_system.h"
#include "ui/Application.h"

namespace autoreg {

ModuleStartup::ModuleStartup(std::vector<ModuleHooks> modules) {
  try {
    for (const ModuleHooks& m : modules) {
      m.initialize();
      // Recorded only after initialize returns, so a module that failed to start is not finalized.
      started_.push_back(m);
    }
  } catch (...) {
    // A constructor that throws never gets its destructor run, so the modules already up are taken
    // down here.
    FinalizeStarted();
    throw;
  }
}

ModuleStartup::~ModuleStartup() { FinalizeStarted(); }

void ModuleStartup::FinalizeStarted() {
  while (!started_.empty()) {
    const ModuleHooks m = started_.back();
    // Popped before its hook runs, so no entry is finalized twice.
    started_.pop_back();
    m.finalize();
  }
}

std::vector<ModuleHooks> ToolModules() {
  return {
      {"UFtp", UFtp_Initialize, UFtp_Finalize},
      {"BusyCursor", BusyCursor_Initialize, BusyCursor_Finalize},
      {"InvoicingSystem", InvoicingSystem_Initialize, InvoicingSystem_Finalize},
  };
}

namespace {

int ReportFatalError() {
  RecordInEventLog(app_texts::event::kStartup, 1, app_texts::event::kStartFailed);
  MessageBoxW(nullptr, app_texts::kFatalErrorText, app_texts::kFatalErrorCaption,
              MB_OK | MB_ICONERROR);
  return 1;
}

}  // namespace

int RunTool(std::vector<ModuleHooks> modules, const CommandLine& line) {
  // Declared outside the try block, so the modules outlive app and services.
  std::unique_ptr<ModuleStartup> started;
  try {
    started = std::make_unique<ModuleStartup>(std::move(modules));
  } catch (...) {
    return ReportFatalError();
  }
  try {
    TApplication app;
    Application->Initialize();
    LoadAppSettings();
    Application->SetTitle(app_texts::kApplicationTitle);
    // The real parts over the modules just started, for every run this process makes.
    const ToolServices services(AppSettings(), *FtpClient, *InstalledInvoicingSystem,
                                *AppBusyCursor);
    if (line.kind != RunKind::Window) return RunCommand(line, services.Run());
    Application->CreateForm<MainWindow>(AppSettings().helpUrl, &services);
    Application->Run();
  } catch (...) {
    return ReportFatalError();
  }
  return 0;
}

}  // namespace autoreg
