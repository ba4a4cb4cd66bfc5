// Runs natively against the in-process store and under Wine against the real registry.
#include <gtest/gtest.h>

#include "common/errors.h"
#include "common/registry.h"
#include "desktop/UJCommon.h"

using namespace autoreg;

namespace {
const char* kBase = "Software\\AutoregTest\\Registry";

std::string ReadBack(const std::string& key, const std::string& name) {
  TRegistry reg(kKeyRead);
  reg.SetRootKey(RootKey::CurrentUser);
  if (!reg.OpenKey(key, false)) return "<no key>";
  return reg.ReadString(name);
}
}  // namespace

TEST(WriteRegString, CreatesTheWholeKeyPathAndReplacesAValue) {
  const std::string key = std::string(kBase) + "\\A\\B\\C\\";
  WriteRegString(key, "regyccb", "2013", RootKey::CurrentUser);
  EXPECT_EQ(ReadBack(key, "regyccb"), "2013");
  WriteRegString(key, "regyccb", "2026", RootKey::CurrentUser);
  EXPECT_EQ(ReadBack(key, "regyccb"), "2026");
  EXPECT_EQ(ReadBack(key, "other"), "");
}

TEST(WriteRegString, AKeyThatCannotBeCreatedNamesTheValueNotThePath) {
#ifdef _WIN32
  // A key name over 255 characters cannot be created on any Windows.
  const std::string key = std::string(kBase) + "\\" + std::string(300, 'k');
#else
  const std::string key = std::string(kBase) + "\\Denied";
  MemRegistry::DenyAccess(RootKey::CurrentUser, key);
#endif
  try {
    WriteRegString(key, "regyccb", "2013", RootKey::CurrentUser);
    FAIL() << "no failure";
  } catch (const ERegistryException&) {
    FAIL() << "wrong kind";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "注册表写入失败：regyccb；2013");
  }
}

TEST(TRegistry, MissingKeyDoesNotOpenAndNothingIsCreated) {
  TRegistry reg;
  reg.SetRootKey(RootKey::CurrentUser);
  EXPECT_FALSE(reg.OpenKey(std::string(kBase) + "\\Nope\\Deeper", false));
  EXPECT_FALSE(reg.OpenKey(std::string(kBase) + "\\Nope", false));
  EXPECT_FALSE(reg.HasOpenKey());
}

#ifndef _WIN32
TEST(TRegistry, ReadsStringsUpToNulAndRefusesOtherTypes) {
  MemRegistry::SetValue(RootKey::LocalMachine, "SOFTWARE\\X", "path", kRegExpandSz,
                        std::string("%ProgramFiles%\\KP\\Bin\0junk", 27));
  MemRegistry::SetValue(RootKey::LocalMachine, "SOFTWARE\\X", "n", kRegDword, std::string("\x01\0\0\0", 4));
  TRegistry reg;
  reg.SetRootKey(RootKey::LocalMachine);
  ASSERT_TRUE(reg.OpenKey("SOFTWARE\\X", false));
  EXPECT_EQ(reg.ReadString("path"), "%ProgramFiles%\\KP\\Bin");
  try {
    reg.ReadString("n");
    FAIL();
  } catch (const ERegistryException& e) {
    EXPECT_STREQ(e.what(), "Invalid data type for 'n'");
  }
}
#endif
