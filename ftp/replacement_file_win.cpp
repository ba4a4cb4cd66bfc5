#include <windows.h>

#include "common/errors.h"
#include "common/wide.h"
#include "common/winutil.h"
#include "ftp/replacement_file.h"

namespace autoreg {
namespace {

std::string Reason(DWORD code) {
  const std::string text = SystemErrorText(code);
  return text.empty() ? "错误 " + std::to_string(code) : text;
}

const char kCannotCreate[] = "无法创建文件";

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }

}  // namespace

TReplacementFile::TReplacementFile(const std::string& destination)
    : destination_(destination),
      temporary_(destination + ".download"),
      handle_(reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE)) {
  // Open the destination the way it will be replaced, alone and for writing, so that a file
  // held open by another program or marked read-only fails here, before the retrieval.
  const std::wstring dest = Widen(destination_);
  // Said outright rather than left to the open below, which an administrator's process may
  // get past on some systems: a read-only registration file is not ours to replace.
  const DWORD attributes = GetFileAttributesW(dest.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    throw Exception(FileErrorText(kCannotCreate, destination_, Reason(ERROR_ACCESS_DENIED)));
  HANDLE probe = CreateFileW(dest.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
  } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
    throw Exception(FileErrorText(kCannotCreate, destination_, Reason(GetLastError())));
  }
  // A temporary left by an interrupted run of ours is simply reused.
  HANDLE h = CreateFileW(Widen(temporary_).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    throw Exception(FileErrorText(kCannotCreate, destination_, Reason(GetLastError())));
  handle_ = reinterpret_cast<intptr_t>(h);
  open_ = true;
}

TReplacementFile::~TReplacementFile() { Discard(); }

void TReplacementFile::Write(const char* data, size_t size) {
  while (size > 0) {
    const DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!WriteFile(H(handle_), data, chunk, &written, nullptr))
      throw Exception(FileErrorText("无法写入文件", destination_, Reason(GetLastError())));
    data += written;
    size -= written;
  }
}

void TReplacementFile::Commit() {
  HANDLE h = H(handle_);
  open_ = false;
  handle_ = reinterpret_cast<intptr_t>(INVALID_HANDLE_VALUE);
  const std::wstring temporary = Widen(temporary_);
  if (!CloseHandle(h)) {
    const DWORD err = GetLastError();
    DeleteFileW(temporary.c_str());
    throw Exception(FileErrorText("无法写入文件", destination_, Reason(err)));
  }
  if (!MoveFileExW(temporary.c_str(), Widen(destination_).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD err = GetLastError();
    DeleteFileW(temporary.c_str());
    throw Exception(FileErrorText(kCannotCreate, destination_, Reason(err)));
  }
}

void TReplacementFile::Discard() {
  if (!open_) return;
  CloseHandle(H(handle_));
  DeleteFileW(Widen(temporary_).c_str());
  open_ = false;
}

}  // namespace autoreg
