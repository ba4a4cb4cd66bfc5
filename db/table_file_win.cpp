#include <windows.h>

#include "common/wide.h"
#include "common/winutil.h"
#include "db/byte_source.h"
#include "db/table_file_error.h"

namespace autoreg {
namespace {

std::string SystemMessage(DWORD code) {
  std::string out = SystemErrorText(code);
  // The code follows in brackets: the sentence's own full stop would stand in the middle.
  for (const std::string stop : {".", "。"})
    while (out.size() >= stop.size() && out.compare(out.size() - stop.size(), stop.size(), stop) == 0)
      out.resize(out.size() - stop.size());
  if (out.empty()) out = "系统错误";
  return out + "（" + std::to_string(code) + "）";
}

class WinFile : public ByteSource {
 public:
  WinFile(HANDLE h, uint64_t size) : h_(h), size_(size) {}
  ~WinFile() override { CloseHandle(h_); }
  WinFile(const WinFile&) = delete;
  WinFile& operator=(const WinFile&) = delete;

  uint64_t Size() const override { return size_; }

  void ReadAt(uint64_t offset, size_t len, uint8_t* out) override {
    if (offset > size_ || len > size_ - offset) throw EDatabaseError("读取位置超出文件末尾");
    while (len > 0) {
      OVERLAPPED ov = {};
      ov.Offset = static_cast<DWORD>(offset);
      ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
      const DWORD want = len > 0x100000 ? 0x100000 : static_cast<DWORD>(len);
      DWORD got = 0;
      if (!ReadFile(h_, out, want, &got, &ov))
        throw EDatabaseError("读取文件失败：" + SystemMessage(GetLastError()));
      if (got == 0) throw EDatabaseError("读取文件失败：文件已变短");
      out += got;
      offset += got;
      len -= got;
    }
  }

 private:
  HANDLE h_;
  uint64_t size_;
};

}  // namespace

std::unique_ptr<ByteSource> OpenTableFile(const std::string& dir, const std::string& fileName) {
  const std::string path = JoinPath(dir, fileName);
  // Read-only, and every kind of sharing: the invoicing system keeps its tables open and must
  // be able to go on writing, renaming and deleting them while we look.
  HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD err = GetLastError();
    throw TableFileError("无法打开文件“" + path + "”：" + SystemMessage(err),
                         err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND);
  }
  LARGE_INTEGER size;
  if (!GetFileSizeEx(h, &size) || GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    throw TableFileError("“" + path + "”不是普通文件", false);
  }
  return std::make_unique<WinFile>(h, static_cast<uint64_t>(size.QuadPart));
}

}  // namespace autoreg
