#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "common/fs.h"
#include "db/byte_source.h"
#include "db/table_file_error.h"

namespace autoreg {
namespace {

class PosixFile : public ByteSource {
 public:
  PosixFile(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixFile() override { close(fd_); }
  PosixFile(const PosixFile&) = delete;
  PosixFile& operator=(const PosixFile&) = delete;

  uint64_t Size() const override { return size_; }

  void ReadAt(uint64_t offset, size_t len, uint8_t* out) override {
    if (offset > size_ || len > size_ - offset) throw EDatabaseError("读取位置超出文件末尾");
    while (len > 0) {
      const ssize_t n = pread(fd_, out, len, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        throw EDatabaseError(std::string("读取文件失败：") +
                             (n < 0 ? std::strerror(errno) : "文件已变短"));
      out += n;
      offset += static_cast<uint64_t>(n);
      len -= static_cast<size_t>(n);
    }
  }

 private:
  int fd_;
  uint64_t size_;
};

bool SameIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Windows finds "系统状态信息.db" when asked for "系统状态信息.DB"; so do we.
std::string FindIgnoringCase(const std::string& hostDir, const std::string& name) {
  DIR* d = opendir(hostDir.empty() ? "." : hostDir.c_str());
  if (!d) return {};
  std::string found;
  while (dirent* e = readdir(d)) {
    if (SameIgnoringAsciiCase(e->d_name, name)) {
      found = e->d_name;
      break;
    }
  }
  closedir(d);
  return found;
}

}  // namespace

std::unique_ptr<ByteSource> OpenTableFile(const std::string& dir, const std::string& fileName) {
  const std::string shown = JoinPath(dir, fileName);
  std::string host = HostPath(shown);
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    const std::string other = FindIgnoringCase(HostPath(dir), fileName);
    if (!other.empty()) {
      host = HostPath(JoinPath(dir, other));
      fd = open(host.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
      errno = ENOENT;
    }
  }
  if (fd < 0) {
    const int err = errno;
    throw TableFileError("无法打开文件“" + shown + "”：" + std::strerror(err),
                         err == ENOENT || err == ENOTDIR);
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw TableFileError("“" + shown + "”不是普通文件", false);
  }
  return std::make_unique<PosixFile>(fd, static_cast<uint64_t>(st.st_size));
}

}  // namespace autoreg
