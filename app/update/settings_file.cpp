#include "app/update/settings_file.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>

#include "common/fs.h"
#include "common/scoped.h"
#include "common/text.h"
#ifdef _WIN32
#include <windows.h>

#include "common/wide.h"
#include "common/winutil.h"
#endif

namespace autoreg {
namespace {

// UTF-16 bytes (after the BOM) as UTF-8. A lone surrogate or an odd last byte becomes U+FFFD:
// a damaged character must not take a line end or an "=" with it.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  auto unit = [&](size_t i) {
    const auto a = static_cast<unsigned char>(bytes[i]),
               b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<uint32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
  };
  std::string out;
  size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    uint32_t cp = unit(i);
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 &&
        unit(i + 2) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  if (i < bytes.size()) AppendUtf8(out, 0xFFFD);
  return out;
}

// The file's text as UTF-8, whichever of the encodings Notepad offers it was saved in.
std::string DecodeSettingsText(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
  if (bytes.substr(0, 2) == "\xFF\xFE") return Utf16ToUtf8(bytes.substr(2), false);
  if (bytes.substr(0, 2) == "\xFE\xFF") return Utf16ToUtf8(bytes.substr(2), true);
  return std::string(bytes);
}

bool IsHostCharacter(char c) {
  const auto u = static_cast<unsigned char>(c);
  // Letters, digits, "-" and "." of a DNS name or IPv4 address; bytes above ASCII are the
  // UTF-8 of an internationalised name.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || u >= 0x80;
}

// The authority of a web address: [user@]host[:port], the host a name, an IPv4 address or a
// bracketed IPv6 address.
bool IsAuthority(std::string_view authority) {
  const size_t at = authority.rfind('@');
  std::string_view hostPort = at == std::string_view::npos ? authority : authority.substr(at + 1);
  std::string_view host = hostPort, port;
  if (!hostPort.empty() && hostPort.front() == '[') {
    const size_t close = hostPort.find(']');
    if (close == std::string_view::npos || close < 3) return false;
    for (char c : hostPort.substr(1, close - 1))
      if (!(std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.')) return false;
    host = hostPort.substr(0, close + 1);
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != ':') return false;
      port = hostPort.substr(close + 2);
    }
  } else {
    const size_t colon = hostPort.find(':');
    if (colon != std::string_view::npos) {
      host = hostPort.substr(0, colon);
      port = hostPort.substr(colon + 1);
      if (port.empty()) return false;
    }
    // Labels are never empty: no leading, trailing or doubled dot.
    if (host.empty() || host.front() == '.' || host.back() == '.' ||
        host.find("..") != std::string_view::npos)
      return false;
    for (char c : host)
      if (!IsHostCharacter(c)) return false;
  }
  for (char c : port)
    if (c < '0' || c > '9') return false;
  return port.size() <= 5;
}

}  // namespace

bool IsWebAddress(std::string_view address) {
  for (char c : address) {
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u == 0x7F || c == '"' || c == '\'' || c == '\\') return false;
  }
  for (std::string_view scheme : {"http://", "https://"}) {
    if (!StartsWithIgnoringAsciiCase(address, scheme)) continue;
    const std::string_view rest = address.substr(scheme.size());
    return IsAuthority(rest.substr(0, rest.find_first_of("/?#")));
  }
  return false;
}

Settings ParseSettings(std::string_view bytes) {
  const std::string text = DecodeSettingsText(bytes);
  // "section/key" (lower case) -> value; emplace keeps the first of a repeated key.
  std::map<std::string, std::string> values;
  std::string section;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = TrimBlanks(std::string_view(text).substr(pos, end - pos));
    // CR LF is one line end; a lone CR or LF is one too.
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      // Whatever follows "]" (a comment, say) is not part of the name.
      const size_t close = line.find(']');
      if (close != std::string::npos)
        section = AsciiLower(TrimBlanks(std::string_view(line).substr(1, close - 1)));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    values.emplace(section + "/" + AsciiLower(TrimBlanks(std::string_view(line).substr(0, eq))),
                   TrimBlanks(std::string_view(line).substr(eq + 1)));
  }
  auto value = [&values](const char* name) {
    const auto it = values.find(name);
    return it == values.end() ? std::string() : it->second;
  };

  // A value with a NUL inside would reach the resolver or the wire cut short at it.
  for (const char* name : {"ftp/host", "ftp/user", "ftp/password", "ftp/mode", "ftp/tls",
                           "ftp/fingerprint", "help/url"}) {
    if (value(name).find('\0') == std::string::npos) continue;
    const std::string key(name);
    const size_t slash = key.find('/');
    Settings refused;
    refused.fileFound = true;
    refused.refusal = SettingHoldsNul("[" + key.substr(0, slash) + "] " + key.substr(slash + 1));
    return refused;
  }

  Settings s;
  s.fileFound = true;
  s.ftpHost = value("ftp/host");
  if (!value("ftp/user").empty()) s.ftpUser = value("ftp/user");
  s.ftpPassword = value("ftp/password");
  s.ftpMode = value("ftp/mode");
  s.ftpTls = value("ftp/tls");
  s.ftpFingerprint = value("ftp/fingerprint");
  if (IsWebAddress(value("help/url"))) s.helpUrl = value("help/url");
  s.helpPhone = value("help/phone");
  return s;
}

Settings LoadSettingsFile(const std::string& path) {
  // One byte more than allowed tells a file that is too large, whatever its size.
  std::string bytes(kMaxSettingsFileSize + 1, '\0');
  size_t got = 0;
#ifdef _WIN32
  // Opened as every file of this elevated tool is: should the path lead to a named pipe, its
  // server may only identify the tool, never act as it.
  const FileHandle file(OpenFileAsIdentifyOnly(Widen(path), GENERIC_READ,
                                               FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                               FILE_ATTRIBUTE_NORMAL));
  if (!file) return Settings{};
  while (got < bytes.size()) {
    DWORD n = 0;
    if (!ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n,
                  nullptr) ||
        n == 0)
      break;
    got += n;
  }
#else
  // stdio rather than iostreams: these are the only streams the program would use, and they
  // alone would double the size of the executable.
  std::FILE* f = std::fopen(HostPath(path).c_str(), "rb");
  if (!f) return Settings{};
  const ScopeExit close([f] { std::fclose(f); });
  while (got < bytes.size()) {
    const size_t n = std::fread(bytes.data() + got, 1, bytes.size() - got, f);
    if (n == 0) break;
    got += n;
  }
#endif
  bytes.resize(got);
  if (bytes.size() > kMaxSettingsFileSize) {
    Settings refused;
    refused.fileFound = true;
    refused.refusal = kSettingsFileTooLarge + path;
    return refused;
  }
  Settings settings = ParseSettings(bytes);
  if (!settings.refusal.empty()) settings.refusal += path;
  return settings;
}

}  // namespace autoreg
