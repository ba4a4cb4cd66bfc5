// The tool's settings, from autoreg.ini beside the executable:
//   [ftp] host=, user= (default "test"), password= (no default), mode= (default active),
//         tls= (default off), fingerprint= (no default)
//   [help] url=, phone=
// The file is read the way Windows users write it: UTF-8 with or without a BOM, or UTF-16
// (little- or big-endian) with a BOM; CR LF, LF or lone CR line ends; ";" and "#" comment
// lines; section and key names in any case; of a repeated key, the first value counts, as with
// Windows' own profile functions. The tool only reads the file. The password is never shown,
// logged or put into a message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace autoreg {

inline constexpr const char* kDefaultFtpUser = "test";

// A settings file holds a few short lines; anything larger is not ours, and is refused
// without being read whole.
inline constexpr size_t kMaxSettingsFileSize = 64 * 1024;

// The user's text when the file is refused for its size; the file's path follows it.
inline constexpr const char* kSettingsFileTooLarge =
    "设置文件超过 64 KB，不是本程序的设置文件，未读取：";

// The user's text when a setting's value holds a NUL character (a UTF-16 file can hold one,
// and the name or password would be cut short there): "[section] key", then the file's path.
inline std::string SettingHoldsNul(const std::string& sectionAndKey) {
  return "设置文件中 " + sectionAndKey + " 的值含有空字符（NUL），未读取：";
}

struct Settings {
  bool fileFound = false;  // false: the file was missing or could not be opened
  std::string refusal;     // why a file that exists was not read (for the user), or ""
  std::string ftpHost;
  std::string ftpUser = kDefaultFtpUser;
  std::string ftpPassword;
  std::string
      ftpMode;  // [ftp] mode=: active (also when empty), passive or auto; ParseFtpMode reads it
  std::string ftpTls;  // [ftp] tls=: off (also when empty) or explicit; ParseFtpTls reads it
  std::string ftpFingerprint;  // [ftp] fingerprint=: ParseFtpFingerprint reads it
  std::string helpUrl;         // "" when the file gives no well-formed web address (IsWebAddress)
  std::string helpPhone;       // [help] phone=: the provider's hotline, free text; "" when absent
};

// Parses the bytes of an ini file (any of the encodings above). A value of the tool's own
// settings that holds a NUL character gives the defaults with a refusal SettingHoldsNul
// (without the path, which LoadSettingsFile adds).
Settings ParseSettings(std::string_view bytes);

// Reads the file at path: missing or unopenable gives the defaults with fileFound false; one
// larger than kMaxSettingsFileSize gives the defaults with a refusal naming the file.
Settings LoadSettingsFile(const std::string& path);

// True for a well-formed http:// or https:// address: a host name or address (with an
// optional port) after the scheme, and no blank, quote, backslash or control character
// anywhere. The help link hands its address to the shell of an elevated process, which would
// just as well start a program or take the rest as arguments, so nothing else is taken.
bool IsWebAddress(std::string_view address);

}  // namespace autoreg
