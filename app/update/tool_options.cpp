#include "app/update/tool_options.h"

#include <exception>

#include "app/texts.h"
#include "app/update/taxpayer_box.h"

namespace autoreg {

FtpOptions ParseFtpOptions(const Settings& settings) {
  FtpOptions options;
  options.host = settings.ftpHost;
  options.user = settings.ftpUser;
  options.password = settings.ftpPassword;
  options.mode = ParseFtpMode(settings.ftpMode);
  if (!settings.ftpMode.empty()) options.modeWritten = settings.ftpMode;
  options.tls = ParseFtpTls(settings.ftpTls);
  options.fingerprint = ParseFtpFingerprint(settings.ftpFingerprint, options.tls);
  return options;
}

ToolOptions ToolOptionsFrom(const Settings& settings, const std::string& settingsFile,
                            const std::string& helpGuide) {
  ToolOptions options;
  options.settingsFile = settingsFile;
  options.fileFound = settings.fileFound;
  // Our own local file, opened through the shell like any address: it works out of the box,
  // where a placeholder web address would lead nowhere.
  options.helpUrl = settings.helpUrl.empty() ? helpGuide : settings.helpUrl;
  options.helpPhone = HotlineText(settings.helpPhone);
  // Without the file, or without a server in it, there is nothing to connect to: say what is
  // missing and where, rather than a network error about an empty address.
  if (!settings.refusal.empty())
    options.ftpProblem = settings.refusal;
  else if (!settings.fileFound)
    options.ftpProblem = app_texts::NoSettingsFile(settingsFile);
  else if (settings.ftpHost.empty())
    options.ftpProblem = app_texts::NoFtpHost(settingsFile);
  else {
    try {
      options.ftp = ParseFtpOptions(settings);
    } catch (const std::exception& e) {
      options.ftpProblem = e.what();
    }
  }
  return options;
}

ToolOptions ReadToolOptions(const std::string& settingsFile, const std::string& helpGuide) {
  return ToolOptionsFrom(LoadSettingsFile(settingsFile), settingsFile, helpGuide);
}

}  // namespace autoreg
