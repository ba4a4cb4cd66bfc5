// The version text: the tool's own executable, and executables whose version block lacks
// pieces or names several translations.
#include <gtest/gtest.h>
#include <windows.h>

#include <vector>

#include "box_watch.h"
#include "desktop/version_info.h"

using namespace autoreg;
using namespace autoreg::test;

namespace {

std::vector<unsigned char> LoadBlock(const std::string& path) {
  DWORD handle = 0;
  const std::wstring w(path.begin(), path.end());
  const DWORD size = GetFileVersionInfoSizeW(w.c_str(), &handle);
  std::vector<unsigned char> block(size);
  if (size) GetFileVersionInfoW(w.c_str(), 0, size, block.data());
  return block;
}

TEST(FileVersion, OfTheToolItselfIs1008) {
  EXPECT_EQ(GetFileVersionStringOf(WinPath(AUTOREG_EXE_PATH)), "1.0.0.8");
  EXPECT_EQ(GetVersionTranslation(LoadBlock(WinPath(AUTOREG_EXE_PATH)).data()), "080403A8");
}

TEST(FileVersion, VersionBlocksWithPiecesMissing) {
  struct Case {
    const char* file;
    const char* translation;
    const char* version;
  } cases[] = {
      // FileVersion in 080403A8, but no translation list at all.
      {VERFIX_NO_TRANSLATION, "", ""},
      // Two translations; the only string table is the second one's.
      {VERFIX_SECOND_ONLY, "040904B0", ""},
      // Two translations and two tables: the first one wins.
      {VERFIX_FIRST_WINS, "080403A8", "2.0.0.1"},
      // A translation but no FileVersion value in its table.
      {VERFIX_NO_FILEVERSION, "080403A8", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto block = LoadBlock(WinPath(c.file));
    ASSERT_FALSE(block.empty());
    EXPECT_EQ(GetVersionTranslation(block.data()), c.translation);
    EXPECT_EQ(GetFileVersionStringOf(WinPath(c.file)), c.version);
  }
}

TEST(FileVersion, NoVersionBlockGivesEmptyText) {
  // This test program carries no version block.
  EXPECT_EQ(GetFileVersionString(), "");
  EXPECT_EQ(GetFileVersionStringOf("Z:\\no\\such\\file.exe"), "");
}

}  // namespace
