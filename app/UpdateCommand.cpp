// The update command behind btn_AutoReg: who the taxpayer is, which registration file is
// theirs, fetch it from the provider, record the year, tell the user.
#include <windows.h>

#include "app/AppSettings.h"
#include "app/RegistrationFile.h"
#include "app/autoreg.h"
#include "app/texts.h"
#include "common/errors.h"
#include "common/scoped.h"
#include "desktop/RunAside.h"
#include "desktop/UJCommon.h"
#include "desktop/WaitHint.h"
#include "ftp/UFtp.h"
#include "kp/UKP.h"

namespace autoreg {
namespace {

constexpr const char* kYearKey = "SOFTWARE\\Tesmirel\\Vantrelis\\";
constexpr const char* kYearValue = "regyccb";

// The banner's message pump can dispatch a press of the button that was already queued when
// a run began; that press must not start a second run inside the first.
bool updating = false;

std::string CurrentYearText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return std::to_string(now.wYear);
}

// Without the settings file, or without a server in it, there is nothing to connect to: say
// what is missing and where, rather than a network error about an empty address.
void CheckFtpSettings(const Settings& s) {
  const std::string file = ExecutableDirectory() + "autoreg.ini";
  if (!s.refusal.empty()) throw Exception(s.refusal);
  if (!s.fileFound) throw Exception(texts::NoSettingsFile(file));
  if (s.ftpHost.empty()) throw Exception(texts::NoFtpHost(file));
}

}  // namespace

void TForm1::btn_AutoRegClick(TObject* Sender) {
  if (updating) return;
  updating = true;
  const ScopeExit reset([] { updating = false; });

  {
    // Taken before the banner goes up, so that a banner that fails to come up still takes the
    // hourglass down with it. Always runs on the way out of a run, also while a failure
    // travels to the failure display, so the banner and the hourglass are gone before any box
    // appears. The busy count goes down only if it went up.
    bool waiting = false;
    const ScopeExit busySignsOff([&waiting] {
      HideWaitHint();
      if (waiting) BusyCursor->EndWait();
    });
    ShowWaitHint(texts::kBanner, true);
    BusyCursor->BeginWait();
    waiting = true;

    std::string taxpayerNumber;
    int32_t machineNumber = 0;
    std::string companyName;
    const bool found = KpAccess->ReadSystemStatus(taxpayerNumber, machineNumber, companyName);
    CheckTaxpayerIdentity(found, taxpayerNumber);

    std::string programDir;
    KpAccess->GetKpPath(programDir);

    const std::string localPath = RegistrationFilePath(programDir, taxpayerNumber, machineNumber);
    const std::string notFound = NotFoundText(FileNamePart(localPath));

    const Settings& settings = AppSettings();
    CheckFtpSettings(settings);
    FtpClient->SetMode(ParseFtpMode(settings.ftpMode));
    // The exchange may wait a minute on a silent server or a slow transfer: it runs aside, so
    // the window keeps painting and answering while input to it is still dropped.
    RunAside([&] {
      FtpClient->Download(settings.ftpHost, settings.ftpUser, settings.ftpPassword, localPath, notFound);
    });

    // Only after a complete download: the year says the file in place is this year's.
    WriteRegString(kYearKey, kYearValue, CurrentYearText(), RootKey::LocalMachine);
  }
  ShowMsg(texts::kSuccess, 0);
}

}  // namespace autoreg
