// The invoicing system keeps its tables open while it runs: reading must neither need it to
// let go nor stop it from writing, renaming or deleting them while we hold one open.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>

#include "common/wide.h"
#include "db/table_directory.h"
#include "installation.h"

using namespace autoreg;
using namespace kptest;

namespace {

struct Handle {
  HANDLE h;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
};

TEST(TableSharing, ReadsBesideAWriterAndLetsItWriteRenameAndDelete) {
  const std::string dir = FreshDir();
  const std::string table = dir + "\\状态.DB";
  CopyTableFile(Prepared("short") + "\\KP\\DATABASE\\SYSTEM\\SUIT\\系统状态信息.DB", table);

  // The invoicing system's own handle: read and write, sharing read and write only.
  Handle writer{CreateFileW(Widen(table).c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr)};
  ASSERT_NE(writer.h, INVALID_HANDLE_VALUE);

  std::optional<TableRows> rows = TableDirectory(dir).Open("状态");
  EXPECT_EQ(rows->FieldByName("税号").AsString(), "91110108MA01ABCD2X");

  // With our handle open: another writer that shares nothing but read and write still gets in,
  // and the file can be renamed and deleted.
  Handle second{CreateFileW(Widen(table).c_str(), GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr)};
  EXPECT_NE(second.h, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(writer.h);
  writer.h = INVALID_HANDLE_VALUE;
  CloseHandle(second.h);
  second.h = INVALID_HANDLE_VALUE;
  const std::string moved = dir + "\\moved.DB";
  EXPECT_TRUE(MoveFileExW(Widen(table).c_str(), Widen(moved).c_str(), 0)) << GetLastError();
  EXPECT_TRUE(DeleteFileW(Widen(moved).c_str())) << GetLastError();
  rows.reset();
}

}  // namespace
