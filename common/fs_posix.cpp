#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "common/fs.h"
#include "common/scoped.h"

namespace autoreg {

std::string HostPath(const std::string& path) {
  std::string p = path;
  for (char& c : p)
    if (c == '\\') c = '/';
  return p;
}

std::vector<std::string> NonDirectoryEntries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = opendir(HostPath(dir.empty() ? "." : dir).c_str());
  if (!d) return names;
  const ScopeExit close([d] { closedir(d); });
  const int fd = dirfd(d);
  while (const dirent* e = readdir(d)) {
    struct stat st;
    // lstat: a link is an entry of its own, never what it points to.
    if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      names.push_back(e->d_name);
  }
  return names;
}

uint64_t SystemRandom64() {
  uint64_t value = 0;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    const FileDescriptor owned(fd);
    if (::read(fd, &value, sizeof value) == static_cast<ssize_t>(sizeof value)) return value;
  }
  // No random source: the name still has to be new, which O_EXCL makes sure of.
  return static_cast<uint64_t>(time(nullptr)) * 0x9E3779B97F4A7C15ull ^
         static_cast<uint64_t>(getpid());
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(HostPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

LogAppend AppendToLogFile(const std::string& path, std::string_view bytes, uint64_t rotateAt) {
  const std::string host = HostPath(path);
  for (int pass = 0; pass < 2; ++pass) {
    const int fd =
        ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return errno == ELOOP ? LogAppend::Refused : LogAppend::Failed;
    FileDescriptor file(fd);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return LogAppend::Refused;
    if (pass == 0 && static_cast<uint64_t>(st.st_size) >= rotateAt) {
      file.reset();
      if (::rename(host.c_str(), (host + ".1").c_str()) != 0) return LogAppend::Failed;
      continue;
    }
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n <= 0) return LogAppend::Failed;
      bytes.remove_prefix(static_cast<size_t>(n));
    }
    return LogAppend::Written;
  }
  return LogAppend::Failed;
}

}  // namespace autoreg
