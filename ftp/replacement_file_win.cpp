#include <windows.h>

#include "common/errors.h"
#include "common/wide.h"
#include "common/winutil.h"
#include "ftp/replacement_file.h"
#include "ftp/texts.h"

namespace autoreg {
namespace {

std::string Reason(DWORD code) {
  const std::string text = SystemErrorText(code);
  return text.empty() ? ftp_texts::ErrorNumber(code) : text;
}

using ftp_texts::FileError;
using ftp_texts::kCannotCreate;
using ftp_texts::kCannotWrite;

}  // namespace

TReplacementFile::TReplacementFile(const std::string& destination) : destination_(destination) {
  // Open the destination the way it will be replaced, alone and for writing, so that a file
  // held open by another program or marked read-only fails here, before the retrieval.
  const std::wstring dest = Widen(destination_);
  // Said outright rather than left to the open below, which an administrator's process may
  // get past on some systems: a read-only registration file is not ours to replace.
  const DWORD attributes = GetFileAttributesW(dest.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    throw Exception(FileError(kCannotCreate, destination_, Reason(ERROR_ACCESS_DENIED)));
  {
    FileHandle probe(OpenFileAsIdentifyOnly(dest, GENERIC_WRITE | DELETE, 0, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL));
    // A missing directory is reported below, by the file that cannot be created in it.
    const DWORD err = GetLastError();
    if (!probe && err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND)
      throw Exception(FileError(kCannotCreate, destination_, Reason(err)));
    // A folder a user can change may lead the name to a pipe or a device: that is nothing
    // this elevated process writes to.
    if (probe && GetFileType(probe.get()) != FILE_TYPE_DISK)
      throw Exception(FileError(kCannotCreate, destination_, ftp_texts::kNotADiskFile));
  }
  // Created new under a name nobody could know before: CREATE_NEW never opens what is
  // there, a planted link included, and the new file has ordinary attributes. A name that
  // is taken after all is drawn again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string candidate = NewTemporaryName(destination_);
    file_.reset(OpenFileAsIdentifyOnly(Widen(candidate), GENERIC_WRITE, 0, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL));
    if (file_) {
      if (GetFileType(file_.get()) != FILE_TYPE_DISK)
        throw Exception(FileError(kCannotCreate, candidate, ftp_texts::kNotADiskFile));
      temporary_ = candidate;
      return;
    }
    const DWORD err = GetLastError();
    if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 7)
      throw Exception(FileError(kCannotCreate, candidate, Reason(err)));
  }
}

TReplacementFile::~TReplacementFile() {
  file_.reset();
  if (!temporary_.empty()) RemoveFile(temporary_);
}

void TReplacementFile::Write(const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file_.get(), data, chunk, &written, nullptr))
      throw Exception(FileError(kCannotWrite, destination_, Reason(GetLastError())));
    data += written;
    size -= written;
    size_ += written;
  }
}

void TReplacementFile::Commit() {
  // On a failure the destructor removes the temporary file.
  if (!file_.Close())
    throw Exception(FileError(kCannotWrite, destination_, Reason(GetLastError())));
  if (!MoveFileExW(Widen(temporary_).c_str(), Widen(destination_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    throw Exception(FileError(kCannotCreate, destination_, Reason(GetLastError())));
  temporary_.clear();
}

void TReplacementFile::RemoveFile(const std::string& path) {
  // The entry itself, never what a link points to, and also when a leftover is read-only:
  // its attributes are cleared through the same handle before it is marked for deletion.
  FileHandle file(OpenFileAsIdentifyOnly(Widen(path), DELETE | FILE_WRITE_ATTRIBUTES,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
  if (!file) return;
  FILE_BASIC_INFO basic = {};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace autoreg
