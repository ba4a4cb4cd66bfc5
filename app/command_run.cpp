// The runs the provider's staff start from a script: /update and /check, with or without a
// box at the end, and an exit code that tells each outcome apart.
#include "app/command_run.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "app/check_report_win.h"
#include "app/desktop_signs.h"
#include "app/event_record.h"
#include "app/renewal_state_win.h"
#include "app/run_log.h"
#include "app/texts.h"
#include "app/update/taxpayer_box.h"
#include "app/update/yearly_renewal.h"
#include "desktop/run_stop.h"
#include "ftp/retry_policy.h"
#include "ui/application.h"

namespace autoreg {
namespace {

// The world of a run from the command line: the real clock and the system's randomness, and
// waits (the start delay, the pauses between attempts) that Windows ending the session ends
// at once, as it ends a network wait; the run is then cancelled.
class CommandEnvironment : public RetryEnvironment {
 public:
  CommandEnvironment(AsideRunner& aside, RunStop& stop) : aside_(aside), stop_(stop) {}
  RetryTime Now() override { return std::chrono::steady_clock::now(); }
  double Random() override { return SystemRandom(); }
  void Sleep(Milliseconds wait) override {
    std::mutex mutex;
    std::condition_variable woken;
    bool stopped = false;
    aside_.Run(
        [&] {
          std::unique_lock<std::mutex> lock(mutex);
          woken.wait_for(lock, wait, [&] { return stopped; });
        },
        [&] {
          {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
          }
          woken.notify_all();
        });
    if (stop_.Requested() != StopRequest::None) throw Exception(app_texts::kCancelled);
  }

 private:
  AsideRunner& aside_;
  RunStop& stop_;
};

std::string How(const char* command, const CommandLine& line) {
  std::string how = command;
  if (line.quiet) how += " /quiet";
  if (line.yearly) how += " /yearly";
  if (line.delayMinutes > 0) how += " /delay:" + std::to_string(line.delayMinutes);
  if (line.taxpayer)
    how += " /taxpayer:" + line.taxpayer->taxpayerNumber +
           " /machine:" + std::to_string(line.taxpayer->machineNumber);
  if (!line.reportPath.empty()) how += " /report:" + line.reportPath;
  return how;
}

// /yearly: before the start delay too, so a daily task that has nothing to do ends at once.
std::optional<std::string> NothingToRenew(const CommandLine& line, const RunServices& services) {
  if (!line.yearly) return {};
  return RenewedThisYear(services, *InstalledRenewalState());
}

int RunUpdate(ApplicationWindow& app, const CommandLine& line, const RunServices& services) {
  const bool quiet = line.quiet;
  RunLog log(How("/update", line));
  UpdateRun run(services, log.Record());
  CommandEnvironment env(services.aside, services.stop);
  UpdateOutcome outcome;
  if (const auto renewed = NothingToRenew(line, services)) {
    log.Record().Add(*renewed);
    outcome = AlreadyRenewedOutcome();
  } else if (!StartDelay(line.delayMinutes, log.Record(), env)) {
    outcome = FailedOutcome(Failure(Stage::Cancelled, app_texts::kCancelled));
  } else {
    run.StartBound();
    outcome = quiet ? UpdateWithRetries(run, log.Record(), env) : run.Update();
  }
  const std::string shown =
      outcome.Succeeded() ? outcome.text
                          : TaxpayerBoxText(outcome, services.options.helpPhone, log.Record());
  log.Shown(quiet ? app_texts::log::NotShown(shown) : shown);
  RecordInEventLog(How("/update", line), outcome.exitCode, shown);
  if (!quiet) {
    if (outcome.Succeeded())
      ShowNotice(app, shown);
    else
      app.ShowFailure(shown);
  }
  return outcome.exitCode;
}

int RunCheck(ApplicationWindow& app, const CommandLine& line, const RunServices& services) {
  const bool quiet = line.quiet;
  RunLog log(How("/check", line));
  UpdateRun run(services, log.Record());
  CommandEnvironment env(services.aside, services.stop);
  UpdateOutcome outcome;
  if (!StartDelay(line.delayMinutes, log.Record(), env)) {
    outcome = FailedOutcome(Failure(Stage::Cancelled, app_texts::kCancelled));
    outcome.text = CheckListText({}, false);
  } else {
    run.StartBound();
    outcome = run.Check(line.taxpayer);
  }
  if (!line.reportPath.empty() &&
      !WriteCheckReport(line.reportPath, CheckReportText(outcome.text, outcome.exitCode)))
    log.Record().Add(app_texts::log::ReportNotWritten(line.reportPath));
  log.Shown(quiet ? app_texts::log::NotShown(outcome.text) : outcome.text);
  RecordInEventLog(How("/check", line), outcome.exitCode, outcome.text);
  if (!quiet)
    app.MessageBox(outcome.text, app_texts::kApplicationTitle,
                   MB_OK | (outcome.Succeeded() ? MB_ICONINFORMATION : MB_ICONWARNING));
  return outcome.exitCode;
}

}  // namespace

int RunCommand(ApplicationWindow& app, const CommandLine& line, const RunServices& services) {
  switch (line.kind) {
    case RunKind::Update:
      return RunUpdate(app, line, services);
    case RunKind::Check:
      return RunCheck(app, line, services);
    case RunKind::Usage:
      // A typo in a scheduled task's command line would otherwise leave no trace at all.
      if (line.bad)
        RecordInEventLog(app_texts::event::kBadCommandLine, kExitBadCommandLine,
                         app_texts::BadSwitch(line.offending));
      if (!line.quiet)
        app.MessageBox(line.bad ? app_texts::BadCommandLine(line.offending) : app_texts::kUsage,
                       app_texts::kApplicationTitle,
                       MB_OK | (line.bad ? MB_ICONWARNING : MB_ICONINFORMATION));
      return line.bad ? kExitBadCommandLine : kExitSuccess;
    case RunKind::Window:
      break;
  }
  return kExitBadCommandLine;
}

}  // namespace autoreg
