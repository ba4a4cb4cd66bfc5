// One run of the update, as the window's button and the command line make it: the steps,
// which of them failed (a script reads it from the exit code), and the record of the run that
// goes into autoreg.log beside the executable for the provider's hotline.
#pragma once

#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "common/errors.h"
#include "common/run_record.h"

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
};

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
  explicit TUpdateRun(const std::string& how);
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

 private:
  struct Identity;
  Identity ReadIdentity();
  void ReadSettings();
  void Item(bool ok, const std::string& text);

  RunRecord record_;
  std::vector<CheckItem> items_;
  std::string password_;  // masked in the record
};

}  // namespace autoreg
