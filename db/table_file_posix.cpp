#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/fs.h"
#include "common/scoped.h"
#include "common/text.h"
#include "db/byte_source.h"
#include "db/table_file_error.h"
#include "db/texts.h"

namespace autoreg {
namespace {

class PosixFile : public ByteSource {
 public:
  PosixFile(FileDescriptor fd, uint64_t size) : fd_(std::move(fd)), size_(size) {}

  uint64_t Size() const override { return size_; }

  void ReadAt(uint64_t offset, size_t len, uint8_t* out) override {
    if (offset > size_ || len > size_ - offset) throw DatabaseError(db_texts::kReadPastEnd);
    while (len > 0) {
      const ssize_t n = pread(fd_.get(), out, len, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        throw DatabaseError(
            db_texts::ReadFailed(n < 0 ? std::strerror(errno) : db_texts::kFileShrank));
      out += n;
      offset += static_cast<uint64_t>(n);
      len -= static_cast<size_t>(n);
    }
  }

 private:
  FileDescriptor fd_;
  uint64_t size_;
};

// Windows finds "系统状态信息.db" when asked for "系统状态信息.DB"; so do we.
std::string FindIgnoringCase(const std::string& hostDir, const std::string& name) {
  DIR* d = opendir(hostDir.empty() ? "." : hostDir.c_str());
  if (!d) return {};
  ScopeExit closeDir([d] { closedir(d); });
  while (dirent* e = readdir(d))
    if (EqualsIgnoringAsciiCase(e->d_name, name)) return e->d_name;
  return {};
}

}  // namespace

std::unique_ptr<ByteSource> OpenTableFile(const std::string& dir, const std::string& fileName) {
  const std::string shown = JoinPath(dir, fileName);
  std::string host = HostPath(shown);
  // Without blocking: a FIFO or a device named like a table would otherwise hold the open
  // until someone writes to it. The type check below refuses such a file.
  // A symbolic link is not followed: ELOOP, refused below.
  constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
  FileDescriptor fd(open(host.c_str(), kFlags));
  if (!fd && errno == ENOENT) {
    const std::string other = FindIgnoringCase(HostPath(dir), fileName);
    if (!other.empty()) {
      host = HostPath(JoinPath(dir, other));
      fd.reset(open(host.c_str(), kFlags));
    } else {
      errno = ENOENT;
    }
  }
  if (!fd) {
    const int err = errno;
    if (err == ELOOP) throw TableFileError(db_texts::TableIsALink(shown), false);
    throw TableFileError(db_texts::CannotOpen(shown, std::strerror(err)),
                         err == ENOENT || err == ENOTDIR);
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
    throw TableFileError(db_texts::NotARegularFile(shown), false);
  if (st.st_nlink != 1) throw TableFileError(db_texts::TableIsALink(shown), false);
  // A regular file reads the same either way; the flag goes so that nothing depends on it.
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixFile>(std::move(fd), static_cast<uint64_t>(st.st_size));
}

}  // namespace autoreg
