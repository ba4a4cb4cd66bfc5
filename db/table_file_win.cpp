#include <windows.h>

#include "common/wide.h"
#include "db/byte_source.h"
#include "db/table_file_error.h"

namespace autoreg {
namespace {

std::string SystemMessage(DWORD code) {
  wchar_t* buf = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ' ||
                           text.back() == L'.' || text.back() == L'。'))
    text.pop_back();
  std::string out = Narrow(text);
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
