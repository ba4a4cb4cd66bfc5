// The runs the provider's staff start from a script: /update and /check, with or without a
// box at the end, and an exit code that tells each outcome apart.
#include "app/CommandRun.h"

#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "app/UpdateRun.h"
#include "app/texts.h"
#include "common/run_stop.h"
#include "common/text.h"
#include "desktop/RunAside.h"
#include "desktop/message_box.h"
#include "ftp/retry_policy.h"
#include "ui/Application.h"

namespace autoreg {
namespace {

// The world of a run from the command line: the real clock and the system's randomness, and
// waits (the start delay, the pauses between attempts) that Windows ending the session ends
// at once, as it ends a network wait; the run is then cancelled.
class CommandEnvironment : public RetryEnvironment {
 public:
  RetryTime Now() override { return std::chrono::steady_clock::now(); }
  double Random() override { return SystemRandom(); }
  void Sleep(Milliseconds wait) override {
    std::mutex mutex;
    std::condition_variable woken;
    bool stopped = false;
    RunAside(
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
    if (RunStop::Requested() != StopRequest::None)
      throw EUpdateFailed(UpdateStage::Cancelled, app_texts::kCancelled);
  }
};

// The random start delay that spreads a thousand PCs' scheduled runs, in the run's record.
void StartDelay(int maxMinutes, TUpdateRun& run, RetryEnvironment& env) {
  if (maxMinutes <= 0) return;
  const std::chrono::seconds delay = RandomStartDelay(maxMinutes, env);
  run.Record().Add(app_texts::log::StartDelay(maxMinutes, delay.count()));
  env.Sleep(delay);
}

// A quiet update has nobody to click again: what may pass by itself (the server full, a
// connection refused or lost, a wait that ran out) is tried again after a random wait, within
// the run's bound, every attempt and wait in the record.
void UpdateWithRetries(TUpdateRun& run, RetryEnvironment& env) {
  RetryPolicy policy(kScheduledBackoff, env, run.Deadline().End());
  policy.Run(
      [&] { run.Update(); },
      [](const std::exception& e) {
        const auto* failed = dynamic_cast<const EUpdateFailed*>(&e);
        return failed && failed->Transient;
      },
      [&](const RetryNote& note) {
        RunRecord& record = run.Record();
        record.Add(app_texts::log::AttemptFailed(note.attempt, note.failure));
        switch (note.next) {
          case RetryNext::Retry:
            record.Add(app_texts::log::RetryAfter(
                SecondsText(std::chrono::duration<double>(note.wait).count()), note.attempt + 1));
            break;
          case RetryNext::Final:
            record.Add(app_texts::log::kNoRetryFinal);
            break;
          case RetryNext::OutOfTime:
            record.Add(app_texts::log::NoRetryOutOfTime(
                std::chrono::duration_cast<std::chrono::seconds>(run.Deadline().Bound()).count()));
            break;
        }
      });
}

// The failure box of the window's runs, the same text and look.
void ShowFailureBox(const std::string& text) {
  Application->MessageBox(WithClosingPeriod(text), app_texts::kApplicationTitle,
                          MB_OK | MB_ICONERROR);
}

std::string How(const char* command, const CommandLine& line) {
  std::string how = command;
  if (line.quiet) how += " /quiet";
  if (line.delayMinutes > 0) how += " /delay:" + std::to_string(line.delayMinutes);
  return how;
}

int RunUpdate(const CommandLine& line) {
  const bool quiet = line.quiet;
  TUpdateRun run(How("/update", line));
  CommandEnvironment env;
  try {
    StartDelay(line.delayMinutes, run, env);
    run.StartBound();
    if (quiet)
      UpdateWithRetries(run, env);
    else
      run.Update();
  } catch (const EUpdateFailed& e) {
    run.Shown(quiet ? app_texts::log::NotShown(e.what()) : e.what());
    if (!quiet) ShowFailureBox(e.what());
    return ExitCodeFor(e.Stage);
  }
  run.Shown(quiet ? app_texts::log::NotShown(app_texts::kSuccess) : app_texts::kSuccess);
  if (!quiet) ShowMessageBox(app_texts::kSuccess, MessageKind::Information);
  return kExitSuccess;
}

int RunCheck(const CommandLine& line) {
  const bool quiet = line.quiet;
  TUpdateRun run(How("/check", line));
  ExitCode code = kExitSuccess;
  try {
    CommandEnvironment env;
    StartDelay(line.delayMinutes, run, env);
    run.StartBound();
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
      return RunUpdate(line);
    case RunKind::Check:
      return RunCheck(line);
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
