#include <windows.h>

#include "common/scoped.h"
#include "common/wide.h"
#include "common/winutil.h"
#include "db/byte_source.h"
#include "db/table_file_error.h"
#include "db/texts.h"

namespace autoreg {
namespace {

std::string SystemMessage(DWORD code) {
  std::string out = SystemErrorText(code);
  // The code follows in brackets: the sentence's own full stop would stand in the middle.
  for (const std::string stop : {".", "。"})
    while (out.size() >= stop.size() &&
           out.compare(out.size() - stop.size(), stop.size(), stop) == 0)
      out.resize(out.size() - stop.size());
  if (out.empty()) out = db_texts::kSystemError;
  return out + "（" + std::to_string(code) + "）";
}

class WinFile : public ByteSource {
 public:
  WinFile(FileHandle h, uint64_t size) : h_(std::move(h)), size_(size) {}

  uint64_t Size() const override { return size_; }

  void ReadAt(uint64_t offset, size_t len, uint8_t* out) override {
    if (offset > size_ || len > size_ - offset) throw DatabaseError(db_texts::kReadPastEnd);
    while (len > 0) {
      OVERLAPPED ov = {};
      ov.Offset = static_cast<DWORD>(offset);
      ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
      const DWORD want = len > 0x100000 ? 0x100000 : static_cast<DWORD>(len);
      DWORD got = 0;
      if (!ReadFile(h_.get(), out, want, &got, &ov))
        throw DatabaseError(db_texts::ReadFailed(SystemMessage(GetLastError())));
      if (got == 0) throw DatabaseError(db_texts::ReadFailed(db_texts::kFileShrank));
      out += got;
      offset += got;
      len -= got;
    }
  }

 private:
  FileHandle h_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenTableFile(const std::string& dir, const std::string& fileName) {
  const std::string path = JoinPath(dir, fileName);
  // Read-only, and every kind of sharing: the invoicing system keeps its tables open and must
  // be able to go on writing, renaming and deleting them while we look.
  // The folder's own path may pass through junctions, as an installation may have set it up;
  // the table itself is opened as it is, a link or junction in its place included, and such
  // a link is refused below: an elevated process reads no other file through it.
  FileHandle h(OpenFileAsIdentifyOnly(Widen(path), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT));
  if (!h) {
    const DWORD err = GetLastError();
    throw TableFileError(db_texts::CannotOpen(path, SystemMessage(err)),
                         err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND);
  }
  // Only a file on disk: a name that leads to a pipe or a device is refused before any read.
  LARGE_INTEGER size;
  if (GetFileType(h.get()) != FILE_TYPE_DISK || !GetFileSizeEx(h.get(), &size))
    throw TableFileError(db_texts::NotARegularFile(path), false);
  // A hard link shares every byte with a file elsewhere, whatever its name here.
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
      info.nNumberOfLinks != 1)
    throw TableFileError(db_texts::TableIsALink(path), false);
  return std::make_unique<WinFile>(std::move(h), static_cast<uint64_t>(size.QuadPart));
}

}  // namespace autoreg
