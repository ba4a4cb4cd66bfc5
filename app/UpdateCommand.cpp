// The update command behind btn_AutoReg: who the taxpayer is, which registration file is
// theirs, fetch it from the provider, record the year, tell the user.
#include <windows.h>

#include "app/AppSettings.h"
#include "app/RegistrationFile.h"
#include "app/autoreg.h"
#include "common/UJCommon.h"
#include "common/WaitHint.h"
#include "common/errors.h"
#include "ftp/UFtp.h"
#include "kp/UKP.h"

namespace autoreg {
namespace {

constexpr const char* kBannerText = "正在自动更新远程抄报注册文件，请稍后...";
constexpr const char* kSuccessText = "恭喜，远程抄报文件注册成功！";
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
  if (!s.fileFound)
    throw Exception("没有找到设置文件：" + file + "\r请与服务单位联系，获取设置文件后放在本程序所在的文件夹中。");
  if (s.ftpHost.empty())
    throw Exception("设置文件中没有填写 FTP 服务器地址（[ftp] 节的 host）：" + file);
}

// Always runs on the way out of a run, also while a failure travels to the failure display,
// so the banner and the hourglass are gone before any box appears.
struct BusySignsOff {
  ~BusySignsOff() {
    HideWaitHint();
    BusyCursor->EndWait();
  }
};

}  // namespace

void TForm1::btn_AutoRegClick(TObject* Sender) {
  if (updating) return;
  updating = true;
  struct Reset {
    ~Reset() { updating = false; }
  } reset;

  ShowWaitHint(kBannerText, true);
  BusyCursor->BeginWait();
  {
    BusySignsOff busySignsOff;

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
    FtpClient->Download(settings.ftpHost, settings.ftpUser, settings.ftpPassword, localPath, notFound);

    // Only after a complete download: the year says the file in place is this year's.
    WriteRegString(kYearKey, kYearValue, CurrentYearText(), RootKey::LocalMachine);
  }
  ShowMsg(kSuccessText, 0);
}

}  // namespace autoreg
