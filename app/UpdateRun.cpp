#include "app/UpdateRun.h"

#include <windows.h>

#include <cstdio>

#include "app/AppSettings.h"
#include "app/RegistrationFile.h"
#include "app/texts.h"
#include "common/fs.h"
#include "common/registry_write.h"
#include "common/run_stop.h"
#include "common/text.h"
#include "desktop/RunAside.h"
#include "desktop/version_info.h"
#include "ftp/UFtp.h"
#include "kp/invoicing_system.h"
#include "net/socket.h"

namespace autoreg {
namespace {

constexpr const char* kYearKey = "SOFTWARE\\Tesmirel\\Vantrelis\\";
constexpr const char* kYearValue = "regyccb";
constexpr const char* kLogName = "autoreg.log";
constexpr uint64_t kLogLimit = 1024 * 1024;

std::chrono::milliseconds g_runBoundForTests{0};

std::string CurrentYearText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return std::to_string(now.wYear);
}

std::string LocalTimeText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  return text;
}

// The version Windows really has: GetVersionEx answers what the manifest declares.
std::string WindowsVersionText() {
  using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOW*);
  OSVERSIONINFOW info = {};
  info.dwOSVersionInfoSize = sizeof info;
  const auto get = reinterpret_cast<RtlGetVersionFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (!get || get(&info) != 0) return "?";
  std::string text = std::to_string(info.dwMajorVersion) + "." +
                     std::to_string(info.dwMinorVersion) + "." + std::to_string(info.dwBuildNumber);
  BOOL wow64 = FALSE;
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  const auto isWow64 = reinterpret_cast<IsWow64ProcessFn>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process")));
  if (isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64) text += app_texts::log::kUnderWow64;
  return text;
}

// Without the settings file, or without a server in it, there is nothing to connect to: say
// what is missing and where, rather than a network error about an empty address.
void CheckFtpSettings(const Settings& s) {
  const std::string file = ExecutableDirectory() + "autoreg.ini";
  if (!s.refusal.empty()) throw Exception(s.refusal);
  if (!s.fileFound) throw Exception(app_texts::NoSettingsFile(file));
  if (s.ftpHost.empty()) throw Exception(app_texts::NoFtpHost(file));
}

// Runs one stage: a failure in it becomes that stage's, its text unchanged.
template <typename F>
auto AtStage(UpdateStage stage, F&& work) -> decltype(work()) {
  try {
    return work();
  } catch (const EUpdateFailed&) {
    throw;
  } catch (const std::exception& e) {
    throw EUpdateFailed(stage, e.what());
  }
}

}  // namespace

std::chrono::milliseconds RunBound() {
  return g_runBoundForTests.count() > 0 ? g_runBoundForTests : std::chrono::milliseconds(kRunBound);
}

void SetRunBoundForTests(std::chrono::milliseconds bound) { g_runBoundForTests = bound; }

ExitCode ExitCodeFor(UpdateStage stage) {
  switch (stage) {
    case UpdateStage::InvoicingSystem:
      return kExitInvoicingSystem;
    case UpdateStage::Settings:
      return kExitSettings;
    case UpdateStage::Connection:
      return kExitConnection;
    case UpdateStage::NotOnServer:
      return kExitNotOnServer;
    case UpdateStage::Transfer:
      return kExitTransfer;
    case UpdateStage::Year:
      return kExitYear;
    case UpdateStage::Cancelled:
      return kExitCancelled;
    case UpdateStage::TimedOut:
      return kExitTimedOut;
  }
  return kExitTransfer;
}

struct TUpdateRun::Identity {
  std::string localPath;  // the registration file
  std::string notFound;   // what the user reads when the server lacks it
};

TUpdateRun::TUpdateRun(const std::string& how, net::RunDeadline deadline) : deadline_(deadline) {
  record_.Add("==== " + LocalTimeText() + "  autoreg " + GetFileVersionString() + "  " + how +
              " ====");
  record_.Add(app_texts::log::kWindows + WindowsVersionText());
  // Every line of the exchange, as it happens, from the thread that runs it.
  FtpClient->Ftp().Trace = [this](const std::string& line) { record_.Add(line); };
}

TUpdateRun::~TUpdateRun() {
  FtpClient->Ftp().Trace = nullptr;
  try {
    // The password is withheld where it could come in, the server's replies (FtpSession): no
    // other text of the record can hold it.
    AppendToLogFile(ExecutableDirectory() + kLogName, record_.Text() + "\r\n", kLogLimit);
  } catch (...) {
    // The record is for the hotline; the run's outcome and its box do not depend on it.
  }
}

void TUpdateRun::Shown(const std::string& text) { record_.AddFinal(app_texts::log::kShown + text); }

void TUpdateRun::Item(bool ok, const std::string& text) { items_.push_back({ok, text}); }

TUpdateRun::Identity TUpdateRun::ReadIdentity() {
  const StepTime took(record_, app_texts::log::kStepIdentity);
  return AtStage(UpdateStage::InvoicingSystem, [&] {
    std::string programDir;
    try {
      programDir = InstalledInvoicingSystem->ProgramDirectory();
    } catch (const std::exception& e) {
      Item(false, app_texts::check::InvoicingSystem(false, e.what()));
      throw;
    }
    record_.Add(app_texts::log::kProgramDir + programDir);
    Item(true, app_texts::check::InvoicingSystem(true, programDir));
    TaxpayerIdentity identity;
    try {
      identity = CheckTaxpayerIdentity(InstalledInvoicingSystem->ReadSystemStatus());
    } catch (const std::exception& e) {
      Item(false, app_texts::check::Identity(false, e.what()));
      throw;
    }
    Identity id;
    const std::string& taxpayerNumber = identity.taxpayerNumber;
    const int32_t machineNumber = identity.machineNumber;
    id.localPath = RegistrationFilePath(programDir, taxpayerNumber, machineNumber);
    const std::string name = FileNamePart(id.localPath);
    id.notFound = NotFoundText(name);
    record_.Add(app_texts::log::Identity(taxpayerNumber, machineNumber, name));
    Item(true, app_texts::check::Identity(
                   true, app_texts::log::Identity(taxpayerNumber, machineNumber, name)));
    return id;
  });
}

void TUpdateRun::ReadSettings() {
  AtStage(UpdateStage::Settings, [&] {
    const Settings& settings = AppSettings();
    bool tls = false;
    try {
      CheckFtpSettings(settings);
      FtpClient->SetMode(ParseFtpMode(settings.ftpMode));
      tls = ParseFtpTls(settings.ftpTls);
      FtpClient->SetTls(tls, ParseFtpFingerprint(settings.ftpFingerprint, tls));
    } catch (const std::exception& e) {
      Item(false, app_texts::check::Settings(false, e.what()));
      throw;
    }
    const std::string mode = settings.ftpMode.empty() ? "active" : settings.ftpMode;
    record_.Add(app_texts::log::Server(settings.ftpHost, settings.ftpUser, mode, tls,
                                       !settings.ftpFingerprint.empty()));
    Item(true, app_texts::check::Settings(true, ExecutableDirectory() + "autoreg.ini"));
  });
}

namespace {

UpdateStage StageOf(TFtpFailure failure) {
  switch (failure) {
    case TFtpFailure::NotFound:
      return UpdateStage::NotOnServer;
    case TFtpFailure::Retrieval:
      return UpdateStage::Transfer;
    case TFtpFailure::Login:
    case TFtpFailure::Connection:
      break;
  }
  return UpdateStage::Connection;
}

// The bound as the user reads it: "5 分钟", or seconds for a bound that is no whole minute.
std::string BoundText(std::chrono::milliseconds bound) {
  const long long ms = bound.count();
  if (ms % 60000 == 0) return std::to_string(ms / 60000) + " 分钟";
  return std::to_string((ms + 999) / 1000) + " 秒";
}

// The exchange may wait a minute on a silent server or a slow transfer: it runs aside, so a
// window keeps painting and answering while input to it is still dropped, and the user can
// end it (Esc, closing the window): every network wait then ends at once. So does the run's
// deadline; what failed after it passed failed because of it.
template <typename F>
void Exchange(const net::RunDeadline& deadline, F&& work) {
  net::ResetNetworkCancel();
  const net::DeadlineWatch watch(deadline);
  try {
    RunAside(work, [] { net::CancelNetwork(); });
  } catch (const EUpdateFailed&) {
    throw;
  } catch (const std::exception&) {
    // Unless the user asked to stop first, whatever failed once the deadline had ended the
    // waits failed because of it.
    if (watch.Fired() && RunStop::Requested() == StopRequest::None)
      throw EUpdateFailed(UpdateStage::TimedOut,
                          app_texts::RunTimedOut(BoundText(deadline.Bound())));
    try {
      throw;
    } catch (const net::ECancelled&) {
      throw EUpdateFailed(UpdateStage::Cancelled, app_texts::kCancelled);
    } catch (const EFtpFailure& e) {
      throw EUpdateFailed(StageOf(e.Kind), e.what(), e.Transient);
    } catch (const std::exception& e) {
      throw EUpdateFailed(UpdateStage::Transfer, e.what());
    }
  }
}

std::string ModeText(const TFtp& ftp) {
  const bool passive = ftp.PassiveUsed();
  const bool ipv6 = ftp.IPv6Used();
  if (ftp.Mode() == TFtpMode::Auto)
    return passive ? app_texts::check::AutoWentPassive(ipv6)
                   : app_texts::check::AutoStayedActive(ipv6);
  return passive ? app_texts::check::Passive(ipv6) : app_texts::check::Active(ipv6);
}

// A failure after the login, for the check's data-connection line: the line says it is
// about the data connection, so the connect-failure lead (which tells the user to check the
// network) would mislead, and the data-connection lead would repeat it.
std::string AfterLogin(const std::string& text) {
  for (const char* lead : {ftp_texts::kConnectFailure, ftp_texts::kDataConnectionFailure}) {
    const std::string prefix = std::string(lead) + kPartSeparator;
    if (text.rfind(prefix, 0) == 0) return text.substr(prefix.size());
  }
  return text;
}

}  // namespace

void TUpdateRun::Check() {
  const Identity id = ReadIdentity();
  ReadSettings();
  const Settings& settings = AppSettings();
  const std::string name = FileNamePart(id.localPath);
  const StepTime took(record_, app_texts::log::kStepCheck);
  bool listed = false;
  try {
    Exchange(deadline_, [&] {
      listed = FtpClient->Check(settings.ftpHost, settings.ftpUser, settings.ftpPassword, name);
    });
  } catch (const EUpdateFailed& e) {
    if (FtpClient->LoggedIn()) {
      Item(true, app_texts::check::Login(true, settings.ftpHost));
      Item(false, app_texts::check::DataConnection(false, AfterLogin(e.what())));
    } else {
      Item(false, app_texts::check::Login(false, e.what()));
    }
    throw;
  }
  Item(true, app_texts::check::Login(true, settings.ftpHost));
  // A tick only for a data connection that really brought data, or the end of a list.
  if (FtpClient->DataConnectionTested())
    Item(true, app_texts::check::DataConnection(true, ModeText(*FtpClient)));
  else
    Item(false, app_texts::check::DataConnectionUntested(FtpClient->DataUntestedReason()));
  const char* foundBy = FtpClient->FoundBy() == TFoundBy::Size ? app_texts::check::kFoundBySize
                                                               : app_texts::check::kFoundByNameList;
  Item(listed, app_texts::check::OnServer(listed, listed ? name + foundBy : name));
  if (!listed) throw EUpdateFailed(UpdateStage::NotOnServer, id.notFound);
}

void TUpdateRun::Update() {
  const Identity id = ReadIdentity();
  ReadSettings();
  const Settings& settings = AppSettings();
  const StepTime took(record_, app_texts::log::kStepDownload);
  Exchange(deadline_, [&] {
    FtpClient->Download(settings.ftpHost, settings.ftpUser, settings.ftpPassword, id.localPath,
                        id.notFound);
    // Only after a complete download: the year says the file in place is this year's. On
    // the same thread, so that once the file is in place nothing the user does, closing the
    // window or Windows ending the session included, parts the file from its year.
    AtStage(UpdateStage::Year, [&] {
      const std::string year = CurrentYearText();
      WriteRegString(kYearKey, kYearValue, year, RootKey::LocalMachine);
      record_.Add(app_texts::log::kYearWritten + year);
    });
  });
}

}  // namespace autoreg
