#include <windows.h>
#include <winternl.h>

#include <vector>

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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool SameText(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring WithoutTrailingSeparator(std::wstring path) {
  while (!path.empty() && path.back() == L'\\') path.pop_back();
  return path;
}

void MarkForDeletion(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

bool SameObject(HANDLE a, HANDLE b) {
  BY_HANDLE_FILE_INFORMATION x, y;
  return GetFileInformationByHandle(a, &x) && GetFileInformationByHandle(b, &y) &&
         x.dwVolumeSerialNumber == y.dwVolumeSerialNumber && x.nFileIndexHigh == y.nFileIndexHigh &&
         x.nFileIndexLow == y.nFileIndexLow;
}

// The folder as given: its own path may pass through junctions, as an installation may have
// set it up; what it leads to when opened is the folder this download works in.
FileHandle OpenFolderPath(const std::string& dir, DWORD access, DWORD share) {
  return FileHandle(OpenFileAsIdentifyOnly(Widen(dir.empty() ? "." : dir), access, share,
                                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS));
}

}  // namespace

void ReplacementFolder::Open() {
  // Not shared for deletion: while the download runs, the folder cannot be renamed away.
  handle_ = OpenFolderPath(dir_, FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE);
  if (!handle_) {
    openError_ = GetLastError();
    return;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileType(handle_.get()) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(handle_.get(), &info) ||
      !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    // A folder a user can change may lead the name to a pipe's or a device's namespace.
    notADisk_ = true;
    handle_.reset();
    return;
  }
  finalPath_ = WithoutTrailingSeparator(FinalPathOf(handle_.get()));
  if (finalPath_.empty()) {
    openError_ = GetLastError();
    handle_.reset();
  }
}

std::vector<std::string> ReplacementFolder::ListFiles() const {
  std::vector<std::string> names;
  // The entries of the open folder itself, never of whatever its path leads to now.
  std::vector<unsigned char> buffer(64 * 1024);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
  while (GetFileInformationByHandleEx(handle_.get(), kind, buffer.data(),
                                      static_cast<DWORD>(buffer.size()))) {
    kind = FileIdBothDirectoryInfo;
    for (size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + at);
      // A directory junction or link is a directory here too: it is never removed through.
      if (!(entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        names.push_back(
            Narrow(std::wstring(entry->FileName, entry->FileNameLength / sizeof(wchar_t))));
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
  return names;
}

bool ReplacementFolder::HoldsDirectly(void* file) const {
  const std::wstring path = FinalPathOf(file);
  const size_t slash = path.rfind(L'\\');
  return slash != std::wstring::npos && SameText(path.substr(0, slash), finalPath_);
}

void ReplacementFolder::RemoveEntry(const std::string& name) const {
  // The entry itself, never what a link points to, and also when a leftover is read-only:
  // its attributes are cleared through the same handle before it is marked for deletion.
  FileHandle file(OpenInDirectoryAsIdentifyOnly(
      handle_.get(), Widen(name), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kShareAll,
      FILE_OPEN, FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE));
  if (!file || GetFileType(file.get()) != FILE_TYPE_DISK || !HoldsDirectly(file.get())) return;
  // Attributes belong to the file, not to its name: every hard link of it shares them. A
  // leftover with a second link may be another file's name planted here, whose attributes
  // this elevated process must not touch, nor its link count: it is left as it is. Our own
  // temporaries are only ever created here, under one name.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file.get(), &info) || info.nNumberOfLinks != 1) return;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic = {};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof basic);
  }
  MarkForDeletion(file.get());
}

void ReplacementFolder::CheckStillInPlace() const {
  const FileHandle now = OpenFolderPath(dir_, FILE_READ_ATTRIBUTES, kShareAll);
  if (!now || !SameObject(now.get(), handle_.get()))
    throw Exception(ftp_texts::FolderReplaced(destination_));
}

ReplacementFile::ReplacementFile(const ReplacementFolder& folder) : folder_(folder) {
  const std::string& destination = folder_.destination_;
  if (folder_.notADisk_)
    throw Exception(FileError(kCannotCreate, destination, ftp_texts::kNotADiskFile));
  if (!folder_.handle_)
    throw Exception(FileError(kCannotCreate, folder_.dir_ + folder_.NewTemporaryName(),
                              Reason(folder_.openError_)));
  HANDLE dir = folder_.handle_.get();
  const std::wstring name = Widen(folder_.name_);
  // Open the destination the way it will be replaced, alone and for writing, so that a file
  // held open by another program or marked read-only fails here, before the retrieval. A
  // link in its place is looked at itself: the rename replaces the link, not its target.
  {
    // Said outright rather than left to the open below, which an administrator's process may
    // get past on some systems: a read-only registration file is not ours to replace.
    FileHandle look(OpenInDirectoryAsIdentifyOnly(dir, name, FILE_READ_ATTRIBUTES, kShareAll,
                                                  FILE_OPEN, FILE_OPEN_REPARSE_POINT));
    BY_HANDLE_FILE_INFORMATION info;
    if (look && GetFileType(look.get()) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(look.get(), &info) &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))
      throw Exception(FileError(kCannotCreate, destination, Reason(ERROR_ACCESS_DENIED)));
  }
  {
    FileHandle probe(
        OpenInDirectoryAsIdentifyOnly(dir, name, GENERIC_WRITE | DELETE, 0, FILE_OPEN,
                                      FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE));
    const DWORD err = GetLastError();
    if (!probe && err != ERROR_FILE_NOT_FOUND && err != ERROR_PATH_NOT_FOUND)
      throw Exception(FileError(kCannotCreate, destination, Reason(err)));
    // Nothing this elevated process writes to but a file on disk.
    if (probe && GetFileType(probe.get()) != FILE_TYPE_DISK)
      throw Exception(FileError(kCannotCreate, destination, ftp_texts::kNotADiskFile));
  }
  // Created new under a name nobody could know before: FILE_CREATE never opens what is
  // there, a planted link included, and the new file has ordinary attributes. A name that
  // is taken after all is drawn again. The handle stays open until the rename, which is made
  // through it.
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string candidate = folder_.NewTemporaryName();
    file_.reset(OpenInDirectoryAsIdentifyOnly(
        dir, Widen(candidate), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES, 0, FILE_CREATE,
        FILE_OPEN_REPARSE_POINT | FILE_NON_DIRECTORY_FILE));
    if (file_) {
      if (GetFileType(file_.get()) != FILE_TYPE_DISK) {
        MarkForDeletion(file_.get());
        throw Exception(
            FileError(kCannotCreate, folder_.dir_ + candidate, ftp_texts::kNotADiskFile));
      }
      // The folder's own final path has changed under the open handle (a folder above it
      // renamed or swapped): nothing is written there.
      if (!folder_.HoldsDirectly(file_.get())) {
        MarkForDeletion(file_.get());
        throw Exception(ftp_texts::FolderReplaced(destination));
      }
      temporary_ = candidate;
      return;
    }
    const DWORD err = GetLastError();
    if ((err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) || attempt == 7)
      throw Exception(FileError(kCannotCreate, folder_.dir_ + candidate, Reason(err)));
  }
}

ReplacementFile::~ReplacementFile() {
  // Removed through the handle it was written through, never looked up by name again.
  if (!temporary_.empty() && file_) MarkForDeletion(file_.get());
  file_.reset();
}

void ReplacementFile::Write(const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(file_.get(), data, chunk, &written, nullptr))
      throw Exception(FileError(kCannotWrite, folder_.destination_, Reason(GetLastError())));
    data += written;
    size -= written;
    size_ += written;
  }
}

void ReplacementFile::Commit() {
  // On a failure the destructor removes the temporary file.
  ReplacementFolder::RunHook(ReplacementFolder::Moment::BeforeCommit);
  if (!FlushFileBuffers(file_.get()))
    throw Exception(FileError(kCannotWrite, folder_.destination_, Reason(GetLastError())));
  folder_.CheckStillInPlace();
  if (!folder_.HoldsDirectly(file_.get()))
    throw Exception(ftp_texts::FolderReplaced(folder_.destination_));
  if (!RenameIntoDirectory(file_.get(), folder_.handle_.get(), Widen(folder_.name_)))
    throw Exception(FileError(kCannotCreate, folder_.destination_, Reason(GetLastError())));
  temporary_.clear();
  file_.reset();
}

}  // namespace autoreg
