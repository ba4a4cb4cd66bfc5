// The tool's four settings, from autoreg.ini beside the executable (UTF-8, BOM optional):
//   [ftp] host=, user= (default "test"), password= (no default)   [help] url=
// The tool only reads the file. The password is never shown, logged or put into a message.
#pragma once

#include <string>
#include <string_view>

namespace autoreg {

inline constexpr const char* kDefaultFtpUser = "test";
inline constexpr const char* kDefaultHelpUrl = "https://help.example.com/autoreg/manual-update";

struct Settings {
  bool fileFound = false;  // false: the file was missing or unreadable
  std::string ftpHost;
  std::string ftpUser = kDefaultFtpUser;
  std::string ftpPassword;
  std::string ftpMode;  // [ftp] mode=: active (also when empty), passive or auto; ParseFtpMode reads it
  std::string helpUrl = kDefaultHelpUrl;
};

// Parses the text of an ini file: [section] headers, key=value lines, ";" or "#" comments,
// keys and sections in any case, blanks around keys and values trimmed.
Settings ParseSettings(std::string_view text);

// Reads the file at path (missing or unreadable: defaults with fileFound false).
Settings LoadSettingsFile(const std::string& path);

}  // namespace autoreg
