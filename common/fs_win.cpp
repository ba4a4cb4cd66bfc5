#define _CRT_RAND_S
#include <stdlib.h>
#include <windows.h>

#include "common/fs.h"
#include "common/scoped.h"
#include "common/wide.h"
#include "common/winutil.h"

namespace autoreg {

std::string HostPath(const std::string& path) { return path; }

std::vector<std::string> NonDirectoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  std::wstring pattern = Widen(dir);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L':') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found;
  FindHandle find(FindFirstFileW(pattern.c_str(), &found));
  if (!find) return names;
  do {
    // A directory junction or link is a directory here too: it is never removed through.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
      names.push_back(Narrow(found.cFileName));
  } while (FindNextFileW(find.get(), &found));
  return names;
}

uint64_t SystemRandom64() {
  // rand_s draws from the system's random source (RtlGenRandom), present on every Windows we
  // serve, without pulling in a crypto library.
  unsigned int hi = 0, lo = 0;
  rand_s(&hi);
  rand_s(&lo);
  return (static_cast<uint64_t>(hi) << 32) | lo;
}

bool DirectoryExists(const std::string& path) {
  if (path.empty()) return false;
  const DWORD attr = GetFileAttributesW(Widen(path).c_str());
  return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

LogAppend AppendToLogFile(const std::string& path, std::string_view bytes, uint64_t rotateAt) {
  const std::wstring wide = Widen(path);
  for (int pass = 0; pass < 2; ++pass) {
    // The entry itself, a link included, never what it points to.
    FileHandle file(OpenFileAsIdentifyOnly(wide, FILE_APPEND_DATA | FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ, OPEN_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT));
    if (!file) return LogAppend::Failed;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info))
      return LogAppend::Refused;
    if ((info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        info.nNumberOfLinks != 1)
      return LogAppend::Refused;
    const uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (pass == 0 && size >= rotateAt) {
      file.reset();
      // A rename moves the entry, whatever it is by now, and replaces the entry at the new
      // name, a link there included, without writing through it.
      if (!MoveFileExW(wide.c_str(), (wide + L".1").c_str(), MOVEFILE_REPLACE_EXISTING))
        return LogAppend::Failed;
      continue;
    }
    while (!bytes.empty()) {
      const DWORD chunk = bytes.size() > (1u << 20) ? (1u << 20) : static_cast<DWORD>(bytes.size());
      DWORD written = 0;
      if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0)
        return LogAppend::Failed;
      bytes.remove_prefix(written);
    }
    return LogAppend::Written;
  }
  return LogAppend::Failed;
}

}  // namespace autoreg
