#include "app/startup.h"

#include <windows.h>

#include <memory>

#include "app/app_settings.h"
#include "app/command_run.h"
#include "app/event_record.h"
#include "app/main_window.h"
#include "app/texts.h"
#include "app/tool_services.h"
#include "ui/application.h"

namespace autoreg {

std::unique_ptr<ProcessObjects> MakeRealProcessObjects() {
  return std::make_unique<ProcessObjects>();
}

namespace {

int ReportFatalError() {
  RecordInEventLog(app_texts::event::kStartup, 1, app_texts::event::kStartFailed);
  MessageBoxW(nullptr, app_texts::kFatalErrorText, app_texts::kFatalErrorCaption,
              MB_OK | MB_ICONERROR);
  return 1;
}

}  // namespace

int RunTool(const CommandLine& line, const MakeProcessObjects& make) {
  std::unique_ptr<ProcessObjects> objects;
  try {
    objects = make();
  } catch (...) {
    return ReportFatalError();
  }
  try {
    // Handed to the window and the command line's runs: the owner of every box and of the
    // banner, and the failure display.
    ApplicationWindow app(objects->cursor);
    RunStop& runStop = objects->runStop;
    app.OnSessionEnding([&runStop] { runStop.EndBeforeSessionEnds(); });
    app.Initialize();
    const ToolOptions options = ReadAppSettings();
    app.SetTitle(app_texts::kApplicationTitle);
    // The real parts over the objects just made, for every run this process makes.
    const ToolServices services(options, objects->ftp, objects->invoicingSystem,
                                objects->busyCursor, runStop);
    if (line.kind != RunKind::Window) return RunCommand(app, line, services.Run());
    const HWND main_window = CreateMainWindow(app, options.helpUrl, &services, options.helpPhone);
    app.Run(main_window);
    DestroyWindow(main_window);
  } catch (...) {
    return ReportFatalError();
  }
  return 0;
}

}  // namespace autoreg
