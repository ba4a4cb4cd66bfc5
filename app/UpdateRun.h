// One run of the update, as the window's button and the command line make it: the steps,
// which of them failed (a script reads it from the exit code), and the record of the run that
// goes into autoreg.log beside the executable for the provider's hotline.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "common/errors.h"
#include "common/run_record.h"
#include "net/run_deadline.h"

namespace autoreg {

// Where a run stopped.
enum class UpdateStage {
  InvoicingSystem,  // not found, or its database unreadable
  Settings,         // autoreg.ini missing or wrong
  Connection,       // connect, log in, or the data connection
  NotOnServer,      // the server says it has no such file
  Transfer,         // the retrieval, or writing the file
  Year,             // the registry value
  Cancelled,
  TimedOut,  // the run's bound passed
};

using net::kRunBound;
// The bound in force: kRunBound, or what a test set (SetRunBoundForTests; 0 puts kRunBound
// back). Not a setting: nobody deploying the tool needs another figure.
std::chrono::milliseconds RunBound();
void SetRunBoundForTests(std::chrono::milliseconds bound);

ExitCode ExitCodeFor(UpdateStage stage);

// A run that stopped: the text the user reads, and where it stopped.
class EUpdateFailed : public Exception {
 public:
  EUpdateFailed(UpdateStage stage, const std::string& message, bool transient = false)
      : Exception(message), Stage(stage), Transient(transient) {}
  UpdateStage Stage;
  bool Transient;  // may pass by itself: /update /quiet tries again
};

// A line of the check's list: what was checked and what came of it.
struct CheckItem {
  bool ok;
  std::string text;
};

class TUpdateRun {
 public:
  // how: the way the run was asked for, as the log names it ("窗口", "/update", "/check").
  // deadline: when the run must have ended; a caller that makes several attempts gives each
  // the one it took at its start.
  explicit TUpdateRun(const std::string& how,
                      net::RunDeadline deadline = net::RunDeadline::FromNow(RunBound()));
  // Appends the run's record to autoreg.log. A log that cannot be written changes nothing.
  ~TUpdateRun();
  TUpdateRun(const TUpdateRun&) = delete;
  TUpdateRun& operator=(const TUpdateRun&) = delete;

  // The whole update: identity, settings, the file from the server, the year. Raises
  // EUpdateFailed. The network part runs aside (RunAside), so a window stays alive.
  void Update();

  // Every step up to the server's answer on the file, then disconnects. Changes nothing on
  // disk or in the registry. Raises EUpdateFailed at the first step that fails; Items() has
  // a line for every step tried, the failed one included.
  void Check();
  const std::vector<CheckItem>& Items() const { return items_; }

  // What the user was shown in the end (or that nothing was shown), for the record.
  void Shown(const std::string& text);

  RunRecord& Record() { return record_; }

  // The run's bound starts again from now: after a scheduled run's random start delay, which
  // the bound does not count. Every attempt of the run shares the one deadline.
  void StartBound() { deadline_ = net::RunDeadline::FromNow(RunBound()); }
  const net::RunDeadline& Deadline() const { return deadline_; }

 private:
  struct Identity;
  Identity ReadIdentity();
  void ReadSettings();
  void Item(bool ok, const std::string& text);

  RunRecord record_;
  std::vector<CheckItem> items_;
  net::RunDeadline deadline_;
};

}  // namespace autoreg
