// Finding the invoicing system through the App Paths entry of kp.exe: natively against the
// in-process registry, under Wine against the real registry in its 32-bit view.
#include <gtest/gtest.h>

#include "common/errors.h"
#ifdef _WIN32
#include <windows.h>
#endif
#include "common/registry.h"
#include "common/text.h"
#include "installation.h"
#include "kp/invoicing_system.h"
#include "tests/support/failure_text.h"
#include "ui/program_cursor.h"

using namespace autoreg;
using namespace kptest;
using autoreg::test::FailureText;

namespace {

const std::string kNotFound = "没有找到[ 开票系统 ]！";
const std::string kNoFailure = "<no failure>";

enum class Setup { NoKey, KeyOnly, Value };

struct PathCase {
  const char* name;
  Setup setup;
  uint32_t type;
  std::string value;              // "<R>" stands for a fresh root directory
  std::vector<std::string> dirs;  // made below <R> first
  std::string kpPath;             // the program directory, or "" when finding it fails
  std::string dbPath;             // the database directory, or "" when finding it fails
  std::string error;              // the failure of the one that fails
  bool registryError = false;     // the failure is the registry object's
};

// Every "<R>" replaced by the case's root directory, in Windows form (natively too: the
// program directory comes back with backslashes only).
std::string WithRoot(const std::string& s, const std::string& root) {
  return ReplaceAll(s, "<R>", ReplaceAll(root, "/", "\\"));
}

std::vector<PathCase> Cases() {
  // 乗 is 0x81 0x5C in the ANSI code page: a backslash byte that is no backslash.
  return {
      {"no entry", Setup::NoKey, kRegSz, "", {}, "", "", kNotFound},
      {"no value", Setup::KeyOnly, kRegSz, "", {}, "", "", kNotFound},
      {"empty value", Setup::Value, kRegSz, "", {}, "", "", kNotFound},
      // Windows paths ignore case, and take "/" for "\\".
      {"lower-case bin",
       Setup::Value,
       kRegSz,
       "<R>\\KP\\bin",
       {"KP\\bin", "KP\\DATABASE\\SYSTEM\\SUIT"},
       "<R>\\KP\\bin",
       "<R>\\KP\\DATABASE\\SYSTEM\\SUIT",
       ""},
      {"upper-case BIN, trailing backslash",
       Setup::Value,
       kRegSz,
       "<R>\\KP\\BIN\\",
       {"KP\\BIN", "KP\\DATABASE\\SYSTEM\\SUIT"},
       "<R>\\KP\\BIN\\",
       "<R>\\KP\\DATABASE\\SYSTEM\\SUIT\\",
       ""},
      {"forward slashes",
       Setup::Value,
       kRegSz,
       "<R>/KP/Bin/",
       {"KP\\Bin", "KP\\DATABASE\\SYSTEM\\SUIT"},
       "<R>\\KP\\Bin\\",
       "<R>\\KP\\DATABASE\\SYSTEM\\SUIT\\",
       ""},
      {"forward slashes, missing",
       Setup::Value,
       kRegSz,
       "<R>/KP/bin",
       {"KP\\bin"},
       "<R>\\KP\\bin",
       "",
       kNotFound + "\r\r路径：<R>\\KP\\DATABASE\\SYSTEM\\SUIT"},
      {"Bin",
       Setup::Value,
       kRegSz,
       "<R>\\KP\\Bin",
       {"KP\\Bin", "KP\\DATABASE\\SYSTEM\\SUIT"},
       "<R>\\KP\\Bin",
       "<R>\\KP\\DATABASE\\SYSTEM\\SUIT",
       ""},
      {"trailing backslash",
       Setup::Value,
       kRegSz,
       "<R>\\KP\\Bin\\",
       {"KP\\Bin", "KP\\DATABASE\\SYSTEM\\SUIT"},
       "<R>\\KP\\Bin\\",
       "<R>\\KP\\DATABASE\\SYSTEM\\SUIT\\",
       ""},
      {"KPBin", Setup::Value, kRegSz, "<R>\\KPBin", {"KPBin"}, "<R>\\KPBin", "<R>\\KPBin", ""},
      {"Bind and Bin, missing",
       Setup::Value,
       kRegSz,
       "<R>\\Bind\\Bin",
       {"Bind\\Bin"},
       "<R>\\Bind\\Bin",
       "",
       kNotFound + "\r\r路径：<R>\\DATABASE\\SYSTEM\\SUITd\\DATABASE\\SYSTEM\\SUIT"},
      {"Bind and Bin, present",
       Setup::Value,
       kRegSz,
       "<R>\\Bind\\Bin",
       {"DATABASE\\SYSTEM\\SUITd\\DATABASE\\SYSTEM\\SUIT"},
       "<R>\\Bind\\Bin",
       "<R>\\DATABASE\\SYSTEM\\SUITd\\DATABASE\\SYSTEM\\SUIT",
       ""},
      {"unexpanded",
       Setup::Value,
       kRegExpandSz,
       "%ProgramFiles%\\KP\\Bin",
       {},
       "%ProgramFiles%\\KP\\Bin",
       "",
       kNotFound + "\r\r路径：%ProgramFiles%\\KP\\DATABASE\\SYSTEM\\SUIT"},
      {"program directory only",
       Setup::Value,
       kRegSz,
       "<R>\\KP\\Bin",
       {"KP\\Bin"},
       "<R>\\KP\\Bin",
       "",
       kNotFound + "\r\r路径：<R>\\KP\\DATABASE\\SYSTEM\\SUIT"},
      {"text after a NUL",
       Setup::Value,
       kRegSz,
       "<R>\\KP\\Bin" + std::string(1, '\0') + "\\x\\Bin",
       {"KP\\DATABASE\\SYSTEM\\SUIT"},
       "<R>\\KP\\Bin",
       "<R>\\KP\\DATABASE\\SYSTEM\\SUIT",
       ""},
      {"double-byte character before Bin",
       Setup::Value,
       kRegSz,
       "<R>\\乗Bin",
       {"乗Bin"},
       "<R>\\乗Bin",
       "<R>\\乗Bin",
       ""},
      {"a number", Setup::Value, kRegDword, "", {}, "", "", "Invalid data type for 'path'", true},
      // A value with no data holds no text, whatever its type says.
      {"empty binary", Setup::Value, kRegBinary, "", {}, "", "", kNotFound},
      {"empty none", Setup::Value, kRegNone, "", {}, "", "", kNotFound},
      {"binary data",
       Setup::Value,
       kRegBinary,
       "KP",
       {},
       "",
       "",
       "Invalid data type for 'path'",
       true},
  };
}

class Locate : public ::testing::Test {
 protected:
  void SetUp() override { RemoveAppPaths(); }
  void TearDown() override { RemoveAppPaths(); }
  ProgramCursor cursor;
  InvoicingSystem kp{cursor};
};

TEST_F(Locate, ProgramAndDatabaseDirectoriesFromTheAppPathsEntry) {
  for (const PathCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    RemoveAppPaths();
    const std::string root = FreshDir();
    for (const auto& d : c.dirs) MakeDirs(root + "\\" + d);
    const std::string value = WithRoot(c.value, root);
    if (c.setup == Setup::KeyOnly) CreateAppPathsKeyOnly();
    if (c.setup == Setup::Value) SetAppPath(c.type, value, 7);

    std::string kpPath;
    const std::string kpFailure = FailureText([&] { kpPath = kp.ProgramDirectory(); });
    if (c.kpPath.empty()) {
      EXPECT_EQ(kpFailure, c.error);
    } else {
      EXPECT_EQ(kpFailure, kNoFailure);
      EXPECT_EQ(kpPath, WithRoot(c.kpPath, root));
    }
    if (c.registryError) {
      EXPECT_THROW(kp.ProgramDirectory(), RegistryError);
    }

    std::string dbPath;
    const std::string dbFailure = FailureText([&] { dbPath = kp.DatabaseDirectory(); });
    if (c.dbPath.empty()) {
      EXPECT_EQ(dbFailure, WithRoot(c.error, root));
    } else {
      EXPECT_EQ(dbFailure, kNoFailure);
      EXPECT_EQ(dbPath, WithRoot(c.dbPath, root));
    }
    if (c.registryError) {
      EXPECT_THROW(kp.DatabaseDirectory(), RegistryError);
    }

    // Reading changed nothing: no key made, the value as it was, no directory made.
    EXPECT_EQ(AppPathsKeyExists(), c.setup != Setup::NoKey);
    uint32_t type = 0;
    std::string stored;
    if (c.setup == Setup::Value) {
      ASSERT_TRUE(ReadAppPathRaw(&type, &stored));
      EXPECT_EQ(type, c.type);
      EXPECT_EQ(stored, c.type == kRegDword ? "7" : value);
    } else {
      EXPECT_FALSE(ReadAppPathRaw(&type, &stored));
    }
    if (c.dbPath.empty() && c.error.find("路径：") != std::string::npos) {
      EXPECT_FALSE(IsDir(WithRoot(c.error.substr(c.error.find("路径：") + 9), root)));
    }
  }
}

#ifdef _WIN32
// App Paths itself is shared by both registry views (Wine links Wow6432Node's copy to the
// 64-bit key, as Windows 7 and later share it), so the view is checked on a key that is not.
TEST_F(Locate, ReadsThe32BitViewBelowSoftware) {
  const char* key = "SOFTWARE\\AutoregTest\\View";
  SetValueInView(key, KEY_WOW64_64KEY, "sixty-four");
  SetValueInView(key, KEY_WOW64_32KEY, "thirty-two");
  EXPECT_EQ(ReadLocalMachineString(key, "path"), "thirty-two");
  RemoveFromBothViews("SOFTWARE\\AutoregTest");
}
#endif

}  // namespace
