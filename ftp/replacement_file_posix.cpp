#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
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

void ReplacementFolder::Open() {
  // The folder's own path may pass through links, as an installation may have set it up;
  // what it leads to now is the folder this download works in, whatever happens to the path.
  handle_.reset(
      ::open(HostPath(dir_.empty() ? "." : dir_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!handle_) openError_ = errno;
}

std::vector<std::string> ReplacementFolder::ListFiles() const {
  std::vector<std::string> names;
  // A descriptor of its own for the listing, on the open folder, never on its path.
  DIR* d = fdopendir(::fcntl(handle_.get(), F_DUPFD_CLOEXEC, 0));
  if (!d) return names;
  const ScopeExit close([d] { closedir(d); });
  rewinddir(d);
  while (const dirent* e = readdir(d)) {
    struct stat st;
    // A link is an entry of its own, never what it points to.
    if (fstatat(handle_.get(), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
      names.push_back(e->d_name);
  }
  return names;
}

void ReplacementFolder::RemoveEntry(const std::string& name) const {
  // unlinkat removes the name in the open folder, a symbolic link itself included. A file
  // with a second hard link may be another file's name planted here: as on Windows, where
  // removing a read-only one would change that file's attributes, it is left as it is.
  struct stat st;
  if (fstatat(handle_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (!S_ISLNK(st.st_mode) && st.st_nlink != 1) return;
  ::unlinkat(handle_.get(), name.c_str(), 0);
}

void ReplacementFolder::CheckStillInPlace() const {
  struct stat open, now;
  if (fstat(handle_.get(), &open) != 0 ||
      ::stat(HostPath(dir_.empty() ? "." : dir_).c_str(), &now) != 0 || open.st_dev != now.st_dev ||
      open.st_ino != now.st_ino)
    throw Exception(ftp_texts::FolderReplaced(destination_));
}

ReplacementFile::ReplacementFile(const ReplacementFolder& folder) : folder_(folder) {
  const std::string& destination = folder_.destination_;
  if (!folder_.handle_)
    throw Exception(FileError(kCannotCreate, folder_.dir_ + folder_.NewTemporaryName(),
                              Reason(folder_.openError_)));
  const int dir = folder_.handle_.get();
  // The destination must take writing as it is; it is only opened to find out. A link in its
  // place is not written through: the rename replaces the link itself.
  {
    FileDescriptor probe(
        ::openat(dir, folder_.name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!probe && errno != ENOENT && errno != ELOOP)
      throw Exception(FileError(kCannotCreate, destination, Reason(errno)));
  }
  // Created new under a name nobody could know before: O_EXCL never opens what is there,
  // a planted link included. A name that is taken after all is drawn again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string candidate = folder_.NewTemporaryName();
    file_.reset(::openat(dir, candidate.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (file_) {
      temporary_ = candidate;
      return;
    }
    if (errno != EEXIST || attempt == 7)
      throw Exception(FileError(kCannotCreate, folder_.dir_ + candidate, Reason(errno)));
  }
}

ReplacementFile::~ReplacementFile() {
  file_.reset();
  if (!temporary_.empty()) folder_.RemoveEntry(temporary_);
}

void ReplacementFile::Write(const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(file_.get(), data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Exception(FileError(kCannotWrite, folder_.destination_, Reason(errno)));
    }
    data += n;
    size -= static_cast<size_t>(n);
    size_ += static_cast<unsigned long long>(n);
  }
}

void ReplacementFile::Commit() {
  // On a failure the destructor removes the temporary file.
  ReplacementFolder::RunHook(ReplacementFolder::Moment::BeforeCommit);
  if (::fsync(file_.get()) != 0 || !file_.Close())
    throw Exception(FileError(kCannotWrite, folder_.destination_, Reason(errno)));
  folder_.CheckStillInPlace();
  const int dir = folder_.handle_.get();
  if (::renameat(dir, temporary_.c_str(), dir, folder_.name_.c_str()) != 0)
    throw Exception(FileError(kCannotCreate, folder_.destination_, Reason(errno)));
  temporary_.clear();
}

}  // namespace autoreg
