#include "app/update/update_run.h"

#include <exception>
#include <utility>

#include "app/next_step_texts.h"
#include "app/registration_file.h"
#include "app/texts.h"
#include "common/text.h"
#include "ftp/texts.h"
#include "net/socket.h"

namespace autoreg {
namespace {

std::chrono::milliseconds g_runBoundForTests{0};

// Runs one stage: a failure in it becomes that stage's, its text unchanged.
template <typename F>
auto AtStage(Stage stage, F&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const Failure&) {
    throw;
  } catch (const std::exception& e) {
    throw Failure(stage, e.what());
  }
}

// The bound as the user reads it: "5 分钟", or seconds for a bound that is no whole minute.
std::string BoundText(std::chrono::milliseconds bound) {
  return DurationText(bound, DurationForm::MinutesOrSeconds);
}

std::string ModeText(FtpMode mode, DataMode used) {
  if (mode == FtpMode::Auto)
    return used.passive ? app_texts::check::AutoWentPassive(used.ipv6)
                        : app_texts::check::AutoStayedActive(used.ipv6);
  return used.passive ? app_texts::check::Passive(used.ipv6) : app_texts::check::Active(used.ipv6);
}

// A failure after the login, for the check's data-connection line: the line says it is
// about the data connection, so the connect-failure lead (which tells the user to check the
// network) would mislead, and the data-connection lead would repeat it.
std::string AfterLogin(const Failure& failure) {
  const std::string& lead = failure.Lead();
  const bool says = lead != ftp_texts::kConnectFailure && lead != ftp_texts::kDataConnectionFailure;
  return JoinParts({says ? lead : "", failure.Cause(), failure.Advice()});
}

}  // namespace

std::chrono::milliseconds RunBound() {
  return g_runBoundForTests.count() > 0 ? g_runBoundForTests : std::chrono::milliseconds(kRunBound);
}

void SetRunBoundForTests(std::chrono::milliseconds bound) { g_runBoundForTests = bound; }

ExitCode ExitCodeFor(Stage stage) {
  switch (stage) {
    case Stage::InvoicingSystem:
      return kExitInvoicingSystem;
    case Stage::Settings:
      return kExitSettings;
    case Stage::Connection:
      return kExitConnection;
    case Stage::NotOnServer:
      return kExitNotOnServer;
    case Stage::Transfer:
      return kExitTransfer;
    case Stage::Year:
      return kExitYear;
    case Stage::Cancelled:
      return kExitCancelled;
    case Stage::TimedOut:
      return kExitTimedOut;
  }
  return kExitTransfer;
}

UpdateOutcome FailedOutcome(const Failure& failure) {
  UpdateOutcome outcome;
  outcome.failure = failure;
  outcome.exitCode = ExitCodeFor(failure.Where());
  return outcome;
}

std::string CheckListText(const std::vector<CheckItem>& items, bool passed) {
  std::string list;
  for (const CheckItem& item : items)
    list += std::string(item.ok ? app_texts::check::kPassed : app_texts::check::kFailed) +
            item.text + "\r";
  return list + "\r" + (passed ? app_texts::check::kAllPassed : app_texts::check::kSomeFailed);
}

UpdateRun::UpdateRun(const RunServices& services, RunRecord& record, net::RunDeadline deadline)
    : services_(services), record_(record), deadline_(deadline) {}

void UpdateRun::Item(bool ok, const std::string& text) { items_.push_back({ok, text}); }

UpdateRun::Identity UpdateRun::ReadIdentity() {
  const StepTime took(record_, app_texts::log::kStepIdentity);
  return AtStage(Stage::InvoicingSystem, [&] {
    std::string programDir;
    try {
      programDir = services_.invoicingSystem.ProgramDirectory();
    } catch (const std::exception& e) {
      Item(false, app_texts::check::InvoicingSystem(false, e.what()));
      throw;
    }
    record_.Add(app_texts::log::kProgramDir + programDir);
    Item(true, app_texts::check::InvoicingSystem(true, programDir));
    TaxpayerIdentity taxpayer;
    try {
      taxpayer = services_.invoicingSystem.ReadTaxpayer();
    } catch (const std::exception& e) {
      Item(false, app_texts::check::Identity(false, e.what()));
      throw;
    }
    Identity id;
    id.localPath =
        RegistrationFilePath(programDir, taxpayer.taxpayerNumber, taxpayer.machineNumber);
    const std::string name = FileNamePart(id.localPath);
    id.notFound = NotFoundText(name);
    const std::string found =
        app_texts::log::Identity(taxpayer.taxpayerNumber, taxpayer.machineNumber, name);
    record_.Add(found);
    Item(true, app_texts::check::Identity(true, found));
    return id;
  });
}

const FtpOptions& UpdateRun::ReadSettings() {
  const ToolOptions& options = services_.options;
  if (!options.ftp) {
    Item(false, app_texts::check::Settings(false, options.ftpProblem));
    // The settings' particulars are for whoever keeps them: the lead says only that they are
    // wrong.
    throw Failure(
        {Stage::Settings, app_texts::next_step::kSettingsIncomplete, "", options.ftpProblem});
  }
  const FtpOptions& ftp = *options.ftp;
  record_.Add(app_texts::log::SettingsFrom(options.settingsFile, options.embedded));
  record_.Add(app_texts::log::Server(ftp.host, ftp.user, ftp.modeWritten, ftp.tls,
                                     !ftp.fingerprint.empty()));
  Item(true, app_texts::check::Settings(true, options.settingsFile));
  return ftp;
}

// The exchange may wait a minute on a silent server or a slow transfer: it runs aside, so a
// window keeps painting and answering, and the user can end it (Esc, closing the window):
// every network wait then ends at once. So does the run's deadline; what failed after it
// passed failed because of it, unless the user asked to stop first. The year is the one step
// whose failure stays its own: it is local, and the deadline does not end it.
void UpdateRun::Exchange(const std::function<void()>& work) {
  net::ResetNetworkCancel();
  const net::DeadlineWatch watch(deadline_);
  const auto deadlineEnded = [&] {
    return watch.Fired() && services_.stop.Requested() == StopRequest::None;
  };
  const Failure timedOut(Stage::TimedOut, app_texts::RunTimedOut(BoundText(deadline_.Bound())));
  try {
    services_.aside.Run(work, [] { net::CancelNetwork(); });
  } catch (const Failure& e) {
    if (e.Where() != Stage::Year && deadlineEnded()) throw timedOut;
    throw;
  } catch (const std::exception& e) {
    if (deadlineEnded()) throw timedOut;
    throw Failure(Stage::Transfer, e.what());
  }
}

UpdateOutcome UpdateRun::Update() {
  items_.clear();
  UpdateOutcome outcome;
  try {
    const Identity id = ReadIdentity();
    const FtpOptions& ftp = ReadSettings();
    const StepTime took(record_, app_texts::log::kStepDownload);
    Exchange([&] {
      const DataMode used = services_.downloader.Download(ftp, id.localPath, id.notFound, record_);
      outcome.modeUsed = ModeText(ftp.mode, used);
      // Only after a complete download: the year says the file in place is this year's.
      AtStage(Stage::Year, [&] {
        const std::string year = std::to_string(services_.calendar.CurrentYear());
        services_.years.WriteYear(year);
        record_.Add(app_texts::log::kYearWritten + year);
      });
    });
  } catch (const Failure& e) {
    return FailedOutcome(e);
  } catch (const std::exception& e) {
    return FailedOutcome(Failure(Stage::Transfer, e.what()));
  }
  outcome.text = app_texts::kSuccess;
  return outcome;
}

// The file a check asks about: the one of the taxpayer given on the command line, or of the
// installed invoicing system. Without an invoicing system (the staff's own PC) the rest of the
// list still says whether the settings, the server and the login are right; the file's name
// is then unknown and the check fails with the invoicing system's own failure.
UpdateRun::CheckedFile UpdateRun::FileToCheck(const std::optional<TaxpayerIdentity>& given) {
  CheckedFile file;
  if (given) {
    file.name = FileNamePart(RegistrationFilePath("", given->taxpayerNumber, given->machineNumber));
    file.notFound = NotFoundText(file.name);
    const std::string found =
        app_texts::log::Identity(given->taxpayerNumber, given->machineNumber, file.name);
    record_.Add(app_texts::log::kGivenIdentity + found);
    Item(true, app_texts::check::GivenIdentity(found));
    return file;
  }
  try {
    const Identity id = ReadIdentity();
    file.name = FileNamePart(id.localPath);
    file.notFound = id.notFound;
  } catch (const Failure& e) {
    if (e.Where() != Stage::InvoicingSystem) throw;
    file.localFailure = e;
  }
  return file;
}

void UpdateRun::CheckSteps(UpdateOutcome& outcome, const std::optional<TaxpayerIdentity>& given) {
  const CheckedFile file = FileToCheck(given);
  try {
    CheckServer(outcome, file);
  } catch (const Failure& e) {
    // The first step that failed is the one the exit code names; a run that was ended is
    // still one that was ended.
    const bool ended = e.Where() == Stage::Cancelled || e.Where() == Stage::TimedOut;
    if (file.localFailure && !ended) throw *file.localFailure;
    throw;
  }
  if (file.localFailure) {
    Item(false, app_texts::check::kNoFileToAskAbout);
    throw *file.localFailure;
  }
}

void UpdateRun::CheckServer(UpdateOutcome& outcome, const CheckedFile& file) {
  const FtpOptions& ftp = ReadSettings();
  // Without a file's name the question is a name list of the login directory: it still
  // proves the data connection.
  const std::string& name = file.name;
  const StepTime took(record_, app_texts::log::kStepCheck);
  CheckReport report;
  try {
    Exchange([&] { report = services_.downloader.Check(ftp, name, record_); });
  } catch (const Failure& e) {
    if (services_.downloader.LoggedIn()) {
      Item(true, app_texts::check::Login(true, ftp.host));
      Item(false, app_texts::check::DataConnection(false, AfterLogin(e)));
    } else {
      Item(false, app_texts::check::Login(false, e.what()));
    }
    throw;
  }
  Item(true, app_texts::check::Login(true, ftp.host));
  // A tick only for a data connection that really brought data, or the end of a list.
  if (report.dataTested) {
    outcome.modeUsed = ModeText(ftp.mode, report.mode);
    Item(true, app_texts::check::DataConnection(true, outcome.modeUsed));
  } else {
    Item(false, app_texts::check::DataConnectionUntested(report.dataUntestedReason));
  }
  if (name.empty()) return;
  const char* foundBy =
      report.foundBySize ? app_texts::check::kFoundBySize : app_texts::check::kFoundByNameList;
  Item(report.listed,
       app_texts::check::OnServer(report.listed, report.listed ? name + foundBy : name));
  if (!report.listed) throw Failure(Stage::NotOnServer, file.notFound);
}

UpdateOutcome UpdateRun::Check(const std::optional<TaxpayerIdentity>& given) {
  items_.clear();
  UpdateOutcome outcome;
  try {
    CheckSteps(outcome, given);
  } catch (const Failure& e) {
    const std::string mode = outcome.modeUsed;
    outcome = FailedOutcome(e);
    outcome.modeUsed = mode;
  } catch (const std::exception& e) {
    outcome = FailedOutcome(Failure(Stage::Transfer, e.what()));
  }
  outcome.items = items_;
  outcome.text = CheckListText(items_, outcome.Succeeded());
  return outcome;
}

bool StartDelay(int maxMinutes, RunRecord& record, RetryEnvironment& env) {
  if (maxMinutes <= 0) return true;
  const std::chrono::seconds delay = RandomStartDelay(maxMinutes, env);
  record.Add(app_texts::log::StartDelay(maxMinutes, delay.count()));
  try {
    env.Sleep(delay);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

UpdateOutcome UpdateWithRetries(UpdateRun& run, RunRecord& record, RetryEnvironment& env) {
  UpdateOutcome last;
  bool gaveUp = false;                  // the last attempt's failure is the run's
  std::optional<Failure> lastCause;     // what the last attempt noted met
  std::optional<Failure> earlierCause;  // and the one before it
  RetryPolicy policy(kScheduledBackoff, env, run.Deadline().End());
  try {
    policy.Run(
        [&] {
          last = run.Update();
          if (!last.Succeeded()) throw *last.failure;
        },
        [&](const std::exception&) { return last.failure->Transient(); },
        [&](const RetryNote& note) {
          record.Add(app_texts::log::AttemptFailed(note.attempt, note.failure));
          earlierCause = std::exchange(lastCause, last.failure);
          switch (note.next) {
            case RetryNext::Retry:
              record.Add(app_texts::log::RetryAfter(
                  SecondsText(std::chrono::duration<double>(note.wait).count()), note.attempt + 1));
              break;
            case RetryNext::Final:
              gaveUp = true;
              record.Add(app_texts::log::kNoRetryFinal);
              break;
            case RetryNext::OutOfTime:
              gaveUp = true;
              record.Add(app_texts::log::NoRetryOutOfTime(
                  std::chrono::duration_cast<std::chrono::seconds>(run.Deadline().Bound())
                      .count()));
              break;
          }
        });
  } catch (const std::exception&) {
    // Either the last attempt's failure, given up on, or the wait before the next one ended
    // by the user or Windows: the run is then cancelled.
    if (!gaveUp) return FailedOutcome(Failure(Stage::Cancelled, app_texts::kCancelled));
  }
  // An attempt the bound ended says nothing of its own cause: the one before it met is
  // what the user, or the hotline, can act on.
  if (last.StoppedAt(Stage::TimedOut) && earlierCause) {
    Failure::Fields told = last.failure->All();
    told.cause = JoinParts({told.cause, app_texts::EarlierAttemptCause(JoinParts(
                                            {earlierCause->Lead(), earlierCause->Cause()}))});
    told.advice = JoinParts({told.advice, earlierCause->Advice()});
    last.failure = Failure(told);
  }
  return last;
}

}  // namespace autoreg
