#include "common/settings.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "common/fs.h"
#ifdef _WIN32
#include "common/wide.h"
#endif

namespace autoreg {
namespace {

std::string Strip(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(b, e - b));
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

Settings ParseSettings(std::string_view text) {
  Settings s;
  s.fileFound = true;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string section;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string line = Strip(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      section = Lower(Strip(std::string_view(line).substr(1, line.size() - 2)));
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = Lower(Strip(std::string_view(line).substr(0, eq)));
    const std::string value = Strip(std::string_view(line).substr(eq + 1));
    if (section == "ftp" && key == "host") s.ftpHost = value;
    else if (section == "ftp" && key == "user") s.ftpUser = value.empty() ? kDefaultFtpUser : value;
    else if (section == "ftp" && key == "password") s.ftpPassword = value;
    else if (section == "ftp" && key == "mode") s.ftpMode = value;
    else if (section == "help" && key == "url" && !value.empty()) s.helpUrl = value;
  }
  return s;
}

Settings LoadSettingsFile(const std::string& path) {
  std::ifstream in;
#ifdef _WIN32
  in.open(Widen(path).c_str(), std::ios::binary);
#else
  in.open(HostPath(path), std::ios::binary);
#endif
  if (!in) return Settings{};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ParseSettings(ss.str());
}

}  // namespace autoreg
