// What autoreg.ini tells this process, read once at start: the downloader's options, or the
// one text that says why they cannot be had, and the help link's address. The window and the
// command line get it from start-up and hand it to each run.
#pragma once

#include <optional>
#include <string>

#include "app/update/settings_file.h"
#include "ftp/ftp_options.h"

namespace autoreg {

struct ToolOptions {
  std::string settingsFile;  // the path that was read, or kEmbeddedSettingsName
  bool embedded = false;     // the settings built into the executable, not a file beside it
  bool fileFound = false;    // false: missing, or it could not be opened
  // The downloader's options; absent when the file cannot give them, and ftpProblem then
  // says why (the file missing or refused, no host, a bad mode, tls or fingerprint). A run
  // reports it at its settings step, after it has looked for the taxpayer.
  std::optional<FtpOptions> ftp;
  std::string ftpProblem;
  std::string helpUrl;  // the file's web address, else the guide beside the executable
  // The provider's hotline as the window and the boxes show it (HotlineText), or "".
  std::string helpPhone;
};

// The [ftp] values of a file that was read, parsed into the one shape every exchange takes:
// raises at the first bad one (mode, then tls, then fingerprint), with the downloader's text
// for it. The port stays FTP's own, 21: the file has no say in it. Says nothing of a missing
// host: what the user is told then names the settings file, which only the caller knows.
FtpOptions ParseFtpOptions(const Settings& settings);

// The options of a file that was read (or not: Settings' defaults). helpGuide is what the
// help link opens when the file names no web address.
ToolOptions ToolOptionsFrom(const Settings& settings, const std::string& settingsFile,
                            const std::string& helpGuide);

// Reads settingsFile and takes its options.
ToolOptions ReadToolOptions(const std::string& settingsFile, const std::string& helpGuide);

}  // namespace autoreg
