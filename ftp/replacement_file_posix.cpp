#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "common/errors.h"
#include "common/fs.h"
#include "ftp/replacement_file.h"
#include "ftp/texts.h"

namespace autoreg {
namespace {

std::string Reason(int code) {
  char buf[256];
  const char* text = strerror_r(code, buf, sizeof buf);
  return text ? text : std::to_string(code);
}

using ftp_texts::FileError;
using ftp_texts::kCannotCreate;
using ftp_texts::kCannotWrite;

}  // namespace

TReplacementFile::TReplacementFile(const std::string& destination) : destination_(destination) {
  // The destination must take writing as it is; it is only opened to find out.
  {
    FileDescriptor probe(::open(HostPath(destination_).c_str(), O_WRONLY | O_CLOEXEC));
    if (!probe && errno != ENOENT)
      throw Exception(FileError(kCannotCreate, destination_, Reason(errno)));
  }
  // Created new under a name nobody could know before: O_EXCL never opens what is there,
  // a planted link included. A name that is taken after all is drawn again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string candidate = NewTemporaryName(destination_);
    file_.reset(::open(HostPath(candidate).c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file_) {
      temporary_ = candidate;
      return;
    }
    if (errno != EEXIST || attempt == 7)
      throw Exception(FileError(kCannotCreate, candidate, Reason(errno)));
  }
}

TReplacementFile::~TReplacementFile() {
  file_.reset();
  if (!temporary_.empty()) RemoveFile(temporary_);
}

void TReplacementFile::Write(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(file_.get(), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception(FileError(kCannotWrite, destination_, Reason(errno)));
    }
    data += n;
    size -= static_cast<size_t>(n);
    size_ += static_cast<unsigned long long>(n);
  }
}

void TReplacementFile::Commit() {
  // On a failure the destructor removes the temporary file.
  if (!file_.Close()) throw Exception(FileError(kCannotWrite, destination_, Reason(errno)));
  if (::rename(HostPath(temporary_).c_str(), HostPath(destination_).c_str()) != 0)
    throw Exception(FileError(kCannotCreate, destination_, Reason(errno)));
  temporary_.clear();
}

void TReplacementFile::RemoveFile(const std::string& path) { ::unlink(HostPath(path).c_str()); }

}  // namespace autoreg
