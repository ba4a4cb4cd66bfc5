// One run of the update, as the window's button and the command line make it: the steps in
// their order, which of them failed (a script reads it from the exit code), and the record of
// the run for the provider's hotline. Portable: the invoicing system, the server, the
// registry, the clock and the way the network part is kept off the window's thread come in
// as the interfaces below, real ones in production (app/) and small fakes in tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/update/run_record.h"
#include "app/update/tool_options.h"
#include "common/errors.h"
#include "common/failure.h"
#include "desktop/run_stop.h"
#include "ftp/ftp_options.h"
#include "ftp/retry_policy.h"
#include "kp/taxpayer_identity.h"
#include "net/run_deadline.h"

namespace autoreg {

using net::kRunBound;
// The bound in force: kRunBound, or what a test set (SetRunBoundForTests; 0 puts kRunBound
// back). Not a setting: nobody deploying the tool needs another figure.
std::chrono::milliseconds RunBound();
void SetRunBoundForTests(std::chrono::milliseconds bound);

// The exit code a script reads for the stage a run stopped at.
ExitCode ExitCodeFor(Stage stage);

// A line of the check's list: what was checked and what came of it.
struct CheckItem {
  bool ok;
  std::string text;
};

// The installed invoicing system. Failures raise with the text the user reads; the run makes
// them the invoicing system's.
class InvoicingSystemReader {
 public:
  virtual ~InvoicingSystemReader() = default;
  // Its program folder.
  virtual std::string ProgramDirectory() = 0;
  // The taxpayer from its database, checked fit to name a file: raises when there is none.
  virtual TaxpayerIdentity ReadTaxpayer() = 0;
};

// How the data connections of an exchange were made in the end.
struct DataMode {
  bool passive = false;  // passive (in auto mode: it had to turn passive)
  bool ipv6 = false;     // over IPv6, so EPRT or EPSV
};

// What a check learnt of the server beyond the file's presence.
struct CheckReport {
  bool listed = false;             // the server has the file
  bool foundBySize = false;        // SIZE found it, the name list did not
  bool dataTested = false;         // data (or the end of a list) came through a data connection
  std::string dataUntestedReason;  // when not, why it could not tell
  DataMode mode;
};

// The provider's server. Every line of the exchange goes to trace as it happens, from the
// thread that runs it. Failures raise a Failure: Connection (login and the question about the
// file), NotOnServer, Transfer, or Cancelled when the network waits were ended.
class Downloader {
 public:
  virtual ~Downloader() = default;
  // Fetches the file named by localPath's last part into localPath; notFoundText is raised
  // (NotOnServer) when the server has no such file. The earlier file stays until the new one
  // is complete. Gives the mode its data connections took.
  virtual DataMode Download(const FtpOptions& options, const std::string& localPath,
                            const std::string& notFoundText, RunRecord& trace) = 0;
  // Every step up to the server's answer on the file; changes nothing.
  virtual CheckReport Check(const FtpOptions& options, const std::string& remote,
                            RunRecord& trace) = 0;
  // Whether the last Download or Check got as far as the login.
  virtual bool LoggedIn() const = 0;
};

// Where the year of the file in place is kept. Raises with the user's text.
class YearStore {
 public:
  virtual ~YearStore() = default;
  virtual void WriteYear(const std::string& year) = 0;
};

class Calendar {
 public:
  virtual ~Calendar() = default;
  virtual int CurrentYear() = 0;
};

// Runs the network part of a run. The real one runs it on a thread of its own while the
// window's thread stays alive, and calls stop at the user's first Esc or close (the run's
// RunStop, the one in RunServices); work's failure is raised again to the caller.
class AsideRunner {
 public:
  virtual ~AsideRunner() = default;
  virtual void Run(const std::function<void()>& work, const std::function<void()>& stop) = 0;
};

// Everything a run works with, from start-up.
struct RunServices {
  const ToolOptions& options;
  InvoicingSystemReader& invoicingSystem;
  Downloader& downloader;
  YearStore& years;
  Calendar& calendar;
  AsideRunner& aside;
  // The process's one: what the user asked of the going run, read after the exchange.
  RunStop& stop;
};

// What came of a run, for the presenters: all they show and return is here.
struct UpdateOutcome {
  std::optional<Failure> failure;  // why it stopped; none when it succeeded
  // A success's news; a check's whole list (its failure is in the list too). A failure's text
  // is the presenter's to compose.
  std::string text;
  ExitCode exitCode = kExitSuccess;
  std::vector<CheckItem> items;  // a check's list, one line per step tried
  // The data connections' mode as the check's list names it, once data came through one;
  // else "".
  std::string modeUsed;
  bool Succeeded() const { return !failure; }
  bool StoppedAt(Stage stage) const { return failure && failure->Where() == stage; }
};

class UpdateRun {
 public:
  // record: the run's record (the log's lines), which outlives the run. deadline: when the
  // run must have ended; a caller that makes several attempts gives each the same.
  UpdateRun(const RunServices& services, RunRecord& record,
            net::RunDeadline deadline = net::RunDeadline::FromNow(RunBound()));
  UpdateRun(const UpdateRun&) = delete;
  UpdateRun& operator=(const UpdateRun&) = delete;

  // The whole update: identity, settings, the file from the server, the year, in that order.
  // The year is written only after a complete file, on the exchange's own thread, so that
  // once the file is in place nothing the user does parts the file from its year.
  UpdateOutcome Update();

  // Every step up to the server's answer on the file, then disconnects. Changes nothing on
  // disk or in the registry. The outcome's items have a line for every step tried, the
  // failed one included, and its text is the list as the user reads it. given: the taxpayer
  // and machine from the command line, when the invoicing system is not to be read. Without
  // them and without an invoicing system, the settings, the server, the login and a data
  // connection are still checked, and the outcome is the invoicing system's failure.
  UpdateOutcome Check(const std::optional<TaxpayerIdentity>& given = {});

  // The run's bound starts again from now: after a scheduled run's random start delay, which
  // the bound does not count. Every attempt of the run shares the one deadline.
  void StartBound() { deadline_ = net::RunDeadline::FromNow(RunBound()); }
  const net::RunDeadline& Deadline() const { return deadline_; }

 private:
  struct Identity {
    std::string localPath;  // the registration file
    std::string notFound;   // what the user reads when the server lacks it
  };
  Identity ReadIdentity();
  const FtpOptions& ReadSettings();
  void Exchange(const std::function<void()>& work);
  struct CheckedFile {
    std::string name;                     // "" when it cannot be known
    std::string notFound;                 // what the user reads when the server lacks it
    std::optional<Failure> localFailure;  // why the invoicing system could not say
  };
  CheckedFile FileToCheck(const std::optional<TaxpayerIdentity>& given);
  void CheckSteps(UpdateOutcome& outcome, const std::optional<TaxpayerIdentity>& given);
  void CheckServer(UpdateOutcome& outcome, const CheckedFile& file);
  void Item(bool ok, const std::string& text);

  const RunServices& services_;
  RunRecord& record_;
  net::RunDeadline deadline_;
  std::vector<CheckItem> items_;
};

// The outcome of a failure, with the exit code of its stage.
UpdateOutcome FailedOutcome(const Failure& failure);

// A scheduled run's random start delay (/delay:maxMinutes), written into the record; false
// when the wait was ended (the user or Windows ending the run), which cancels the run.
bool StartDelay(int maxMinutes, RunRecord& record, RetryEnvironment& env);

// A quiet update has nobody to click again: what may pass by itself (the server full, a
// connection refused or lost, a wait that ran out) is tried again after a random wait,
// within the run's bound, every attempt and wait in the record. Decides on the failure's
// transient flag.
UpdateOutcome UpdateWithRetries(UpdateRun& run, RunRecord& record, RetryEnvironment& env);

// The check's list as the user reads it: a line per item, a blank line, the verdict.
std::string CheckListText(const std::vector<CheckItem>& items, bool passed);

}  // namespace autoreg
