// The runs the provider's staff start from a script: /update and /check, with or without a
// box at the end, and an exit code that tells each outcome apart.
#include "app/CommandRun.h"

#include <windows.h>

#include "app/UpdateRun.h"
#include "app/texts.h"
#include "desktop/UJCommon.h"
#include "ui/Application.h"

namespace autoreg {
namespace {

// The failure box of the window's runs, the same text and look.
void ShowFailureBox(const std::string& text) {
  Application->MessageBox(WithClosingPeriod(text), app_texts::kApplicationTitle,
                          MB_OK | MB_ICONERROR);
}

int RunUpdate(bool quiet) {
  TUpdateRun run(quiet ? "/update /quiet" : "/update");
  try {
    run.Update();
  } catch (const EUpdateFailed& e) {
    run.Shown(quiet ? app_texts::log::NotShown(e.what()) : e.what());
    if (!quiet) ShowFailureBox(e.what());
    return ExitCodeFor(e.Stage);
  }
  run.Shown(quiet ? app_texts::log::NotShown(app_texts::kSuccess) : app_texts::kSuccess);
  if (!quiet) ShowMsg(app_texts::kSuccess, 0);
  return kExitSuccess;
}

int RunCheck(bool quiet) {
  TUpdateRun run(quiet ? "/check /quiet" : "/check");
  ExitCode code = kExitSuccess;
  try {
    run.Check();
  } catch (const EUpdateFailed& e) {
    code = ExitCodeFor(e.Stage);
  }
  std::string list;
  for (const CheckItem& item : run.Items())
    list += std::string(item.ok ? app_texts::check::kPassed : app_texts::check::kFailed) +
            item.text + "\r";
  list += std::string("\r") +
          (code == kExitSuccess ? app_texts::check::kAllPassed : app_texts::check::kSomeFailed);
  run.Shown(quiet ? app_texts::log::NotShown(list) : list);
  if (!quiet)
    Application->MessageBox(list, app_texts::kApplicationTitle,
                            MB_OK | (code == kExitSuccess ? MB_ICONINFORMATION : MB_ICONWARNING));
  return code;
}

}  // namespace

int RunCommand(const CommandLine& line) {
  switch (line.kind) {
    case RunKind::Update:
      return RunUpdate(line.quiet);
    case RunKind::Check:
      return RunCheck(line.quiet);
    case RunKind::Usage:
      if (!line.quiet)
        Application->MessageBox(
            line.bad ? app_texts::BadCommandLine(line.offending) : app_texts::kUsage,
            app_texts::kApplicationTitle, MB_OK | (line.bad ? MB_ICONWARNING : MB_ICONINFORMATION));
      return line.bad ? kExitBadCommandLine : kExitSuccess;
    case RunKind::Window:
      break;
  }
  return kExitBadCommandLine;
}

}  // namespace autoreg
