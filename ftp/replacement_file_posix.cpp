#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "common/errors.h"
#include "common/fs.h"
#include "ftp/replacement_file.h"

namespace autoreg {
namespace {

std::string Reason(int code) {
  char buf[256];
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? text : std::to_string(code);
}

const char kCannotCreate[] = "无法创建文件";

}  // namespace

TReplacementFile::TReplacementFile(const std::string& destination)
    : destination_(destination), temporary_(destination + ".download"), handle_(-1) {
  const std::string dest = HostPath(destination_);
  // The destination must take writing as it is; it is only opened to find out.
  const int probe = ::open(dest.c_str(), O_WRONLY | O_CLOEXEC);
  if (probe >= 0) {
    ::close(probe);
  } else if (errno != ENOENT) {
    throw Exception(FileErrorText(kCannotCreate, destination_, Reason(errno)));
  }
  // A temporary left by an interrupted run of ours is simply reused.
  const int fd =
      ::open(HostPath(temporary_).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw Exception(FileErrorText(kCannotCreate, destination_, Reason(errno)));
  handle_ = fd;
  open_ = true;
}

TReplacementFile::~TReplacementFile() { Discard(); }

void TReplacementFile::Write(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(static_cast<int>(handle_), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception(FileErrorText("无法写入文件", destination_, Reason(errno)));
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

void TReplacementFile::Commit() {
  const int fd = static_cast<int>(handle_);
  open_ = false;
  handle_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(HostPath(temporary_).c_str());
    throw Exception(FileErrorText("无法写入文件", destination_, Reason(err)));
  }
  if (::rename(HostPath(temporary_).c_str(), HostPath(destination_).c_str()) != 0) {
    const int err = errno;
    ::unlink(HostPath(temporary_).c_str());
    throw Exception(FileErrorText(kCannotCreate, destination_, Reason(err)));
  }
}

void TReplacementFile::Discard() {
  if (!open_) return;
  ::close(static_cast<int>(handle_));
  ::unlink(HostPath(temporary_).c_str());
  open_ = false;
}

}  // namespace autoreg
