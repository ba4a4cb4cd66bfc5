#include "installation.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <vector>

#ifdef _WIN32
#include <windows.h>

#include "common/wide.h"
#else
#include "common/fs.h"
#include "common/registry.h"
#endif

namespace fs = std::filesystem;

namespace kptest {
namespace {

#ifdef _WIN32
fs::path Host(const std::string& p) { return fs::path(autoreg::Widen(p)); }
#else
fs::path Host(const std::string& p) { return fs::path(autoreg::HostPath(p)); }
#endif

struct Dirs {
  std::vector<fs::path> made;
  ~Dirs() {
    std::error_code ec;
    for (const auto& d : made) fs::remove_all(d, ec);
  }
};
Dirs& Made() {
  static Dirs dirs;
  return dirs;
}

#ifdef _WIN32
HKEY CreateKey(REGSAM view) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, autoreg::Widen(kAppPathsKey).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS | view, nullptr, &key, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create the App Paths key");
  return key;
}
#endif

}  // namespace

#ifdef _WIN32
void SetAppPath(uint32_t type, const std::string& text, uint32_t number) {
  HKEY key = CreateKey(KEY_WOW64_32KEY);
  LONG rc;
  if (type == REG_DWORD) {
    rc = RegSetValueExW(key, L"path", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                        sizeof number);
  } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
    const std::wstring w = autoreg::Widen(text);
    rc = RegSetValueExW(key, L"path", 0, type, reinterpret_cast<const BYTE*>(w.c_str()),
                        static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  } else {
    rc = RegSetValueExW(key, L"path", 0, type, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size()));
  }
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot set the App Paths value");
}

void SetValueInView(const std::string& key, unsigned long view, const std::string& text) {
  HKEY k = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, autoreg::Widen(key).c_str(), 0, nullptr, 0,
                      KEY_ALL_ACCESS | view, nullptr, &k, nullptr) != ERROR_SUCCESS)
    throw std::runtime_error("cannot create " + key);
  const std::wstring w = autoreg::Widen(text);
  RegSetValueExW(k, L"path", 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                 static_cast<DWORD>((w.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(k);
}

void RemoveFromBothViews(const std::string& key) {
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, KEY_ALL_ACCESS | view, &k) == ERROR_SUCCESS) {
      RegDeleteTreeW(k, autoreg::Widen(key).c_str());
      RegCloseKey(k);
    }
  }
}

void CreateAppPathsKeyOnly() { RegCloseKey(CreateKey(KEY_WOW64_32KEY)); }

void RemoveAppPaths() {
  for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, autoreg::Widen(kAppPathsKey).c_str(), view, 0);
}

bool AppPathsKeyExists() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, autoreg::Widen(kAppPathsKey).c_str(), 0,
                    KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return false;
  RegCloseKey(key);
  return true;
}

bool ReadAppPathRaw(uint32_t* type, std::string* text) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, autoreg::Widen(kAppPathsKey).c_str(), 0,
                    KEY_READ | KEY_WOW64_32KEY, &key) != ERROR_SUCCESS)
    return false;
  DWORD t = 0, size = 0;
  LONG rc = RegQueryValueExW(key, L"path", nullptr, &t, nullptr, &size);
  std::vector<BYTE> data(size + 2, 0);
  if (rc == ERROR_SUCCESS) rc = RegQueryValueExW(key, L"path", nullptr, &t, data.data(), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return false;
  *type = t;
  if (t == REG_DWORD) {
    *text = std::to_string(*reinterpret_cast<DWORD*>(data.data()));
  } else if (t != REG_SZ && t != REG_EXPAND_SZ) {
    text->assign(reinterpret_cast<const char*>(data.data()), size);
  } else {
    std::wstring w(reinterpret_cast<wchar_t*>(data.data()), size / sizeof(wchar_t));
    if (!w.empty() && w.back() == L'\0') w.pop_back();  // the terminator the setter stored
    *text = autoreg::Narrow(w);
  }
  return true;
}

std::string Prepared(const std::string& name) {
  const char* root = std::getenv("AUTOREG_KP_TABLES");
  if (!root) throw std::runtime_error("AUTOREG_KP_TABLES is not set");
  // Wine shows the Linux root as drive Z:.
  std::string p = std::string("Z:") + root + "/" + name;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

std::string FreshDir() {
  wchar_t tmp[MAX_PATH];
  GetTempPathW(MAX_PATH, tmp);
  for (int i = 0;; ++i) {
    const fs::path p = fs::path(tmp) / (L"autoreg-kp-" + std::to_wstring(GetCurrentProcessId()) +
                                        L"-" + std::to_wstring(i));
    if (fs::create_directory(p)) {
      Made().made.push_back(p);
      return autoreg::Narrow(p.wstring());
    }
  }
}
#else
void SetAppPath(uint32_t type, const std::string& text, uint32_t number) {
  std::string data = text;
  if (type == autoreg::kRegDword) data = std::string(reinterpret_cast<const char*>(&number), 4);
  autoreg::MemRegistry::SetValue(autoreg::RootKey::LocalMachine, kAppPathsKey, "path", type, data);
}

void CreateAppPathsKeyOnly() {
  autoreg::Registry reg;
  reg.SetRootKey(autoreg::RootKey::LocalMachine);
  reg.OpenKey(kAppPathsKey, true);
}

void RemoveAppPaths() { autoreg::MemRegistry::Reset(); }

bool AppPathsKeyExists() {
  return autoreg::MemRegistry::KeyExists(autoreg::RootKey::LocalMachine, kAppPathsKey);
}

bool ReadAppPathRaw(uint32_t* type, std::string* text) {
  if (!autoreg::MemRegistry::GetValue(autoreg::RootKey::LocalMachine, kAppPathsKey, "path", type,
                                      text))
    return false;
  if (*type == autoreg::kRegDword)
    *text = std::to_string(*reinterpret_cast<const uint32_t*>(text->data()));
  return true;
}

std::string Prepared(const std::string& name) {
  const char* root = std::getenv("AUTOREG_KP_TABLES");
  if (!root) throw std::runtime_error("AUTOREG_KP_TABLES is not set");
  return std::string(root) + "/" + name;
}

std::string FreshDir() {
  std::string templ = (fs::temp_directory_path() / "autoreg-kp-XXXXXX").string();
  if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  Made().made.push_back(templ);
  return templ;
}
#endif

void MakeDirs(const std::string& path) { fs::create_directories(Host(path)); }
bool IsDir(const std::string& path) { return fs::is_directory(Host(path)); }
void CopyTableFile(const std::string& from, const std::string& to) {
  // Removed first: mingw's copy_file refuses to overwrite even when told to.
  fs::remove(Host(to));
  fs::copy_file(Host(from), Host(to));
}

#ifdef _WIN32
bool HeldOpen(const std::string& path) {
  // Nobody else opens the file, so the only handle that can refuse one sharing nothing is ours.
  const HANDLE h = CreateFileW(autoreg::Widen(path).c_str(), GENERIC_READ, 0, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) return true;
    throw std::runtime_error("cannot open " + path);
  }
  CloseHandle(h);
  return false;
}
#else
bool HeldOpen(const std::string& path) {
  const fs::path file = fs::canonical(Host(path));
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (!ec && target == file) return true;
  }
  return false;
}
#endif

}  // namespace kptest
