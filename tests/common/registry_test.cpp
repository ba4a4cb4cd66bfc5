// Runs natively against the in-process store and under Wine against the real registry.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "common/scoped.h"
#include "common/wide.h"
#endif

#include "common/errors.h"
#include "common/registry.h"
#include "common/registry_write.h"
#include "tests/support/failure_text.h"

using namespace autoreg;
using autoreg::test::FailureText;

namespace {
// Checks writing strings with WriteRegString and reading them with TRegistry, below one test key
// of the current user. SetRawValue goes around WriteRegString to store types and bytes it would
// not produce, and ReadBack opens a fresh reader for each check. The same expectations hold for
// the real registry and the in-process store; only the raw data encoding and the way a write is
// made to fail differ.
const char* kBase = "Software\\AutoregTest\\Registry";

// Sets a value of any type with raw data bytes, below HKEY_CURRENT_USER.
void SetRawValue(const std::string& key, const std::string& name, uint32_t type,
                 const std::string& data) {
#ifdef _WIN32
  RegKey k;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, Widen(key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, k.put(), nullptr),
            ERROR_SUCCESS);
  // The size comes from the string, not from a terminator, so embedded NULs are kept and an empty
  // string stores a value of zero bytes.
  ASSERT_EQ(
      RegSetValueExW(k.get(), Widen(name).c_str(), 0, type,
                     reinterpret_cast<const BYTE*>(data.data()), static_cast<DWORD>(data.size())),
      ERROR_SUCCESS);
#else
  MemRegistry::SetValue(RootKey::CurrentUser, key, name, type, data);
#endif
}

#ifdef _WIN32
// A string as RegSetValueEx stores it: UTF-16 LE (ASCII here), with or without its NUL.
std::string Utf16Data(const std::string& ascii) {
  std::string out;
  // Each character gets a zero high byte: "KP" becomes the four bytes 4B 00 50 00.
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}
#endif

std::string ReadBack(const std::string& key, const std::string& name) {
  Registry reg(kKeyRead);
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
  const auto write = [&] { WriteRegString(key, "regyccb", "2013", RootKey::CurrentUser); };
  EXPECT_EQ(FailureText(write), "注册表写入失败：regyccb；2013");
  bool registryObjectsOwn = false;
  try {
    write();
  } catch (const RegistryError&) {
    registryObjectsOwn = true;
  } catch (const Exception&) {
  }
  EXPECT_FALSE(registryObjectsOwn) << "wrong kind";
}

TEST(Registry, MissingKeyDoesNotOpenAndNothingIsCreated) {
  Registry reg;
  reg.SetRootKey(RootKey::CurrentUser);
  EXPECT_FALSE(reg.OpenKey(std::string(kBase) + "\\Nope\\Deeper", false));
  EXPECT_FALSE(reg.OpenKey(std::string(kBase) + "\\Nope", false));
  EXPECT_FALSE(reg.HasOpenKey());
}

TEST(Registry, ReadsStringsUpToNulEmptyValuesOfAnyTypeAsEmptyAndRefusesOtherData) {
  const std::string key = std::string(kBase) + "\\Values";
#ifdef _WIN32
  auto text = [](const std::string& s) { return Utf16Data(s); };
#else
  auto text = [](const std::string& s) { return s; };
#endif
  struct Case {
    const char* name;
    uint32_t type;
    std::string data;
    std::string read;  // what ReadString gives, or the failure text
  };
  const std::string invalid = "Invalid data type for '";
  const Case cases[] = {
      {"expand", kRegExpandSz, text(std::string("%ProgramFiles%\\KP\\Bin\0junk", 27)),
       "%ProgramFiles%\\KP\\Bin"},
      {"sz", kRegSz, text("D:\\KP\\Bin"), "D:\\KP\\Bin"},
      {"empty sz", kRegSz, "", ""},
      {"empty binary", kRegBinary, "", ""},
      {"empty none", kRegNone, "", ""},
      {"empty dword", kRegDword, "", ""},
      {"n", kRegDword, std::string("\x01\0\0\0", 4), invalid + "n'"},
      {"binary", kRegBinary, "KP", invalid + "binary'"},
      {"none", kRegNone, "KP", invalid + "none'"},
  };
  for (const Case& c : cases) SetRawValue(key, c.name, c.type, c.data);
  Registry reg;
  reg.SetRootKey(RootKey::CurrentUser);
  ASSERT_TRUE(reg.OpenKey(key, false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string read;
    const std::string failure = FailureText([&] { read = reg.ReadString(c.name); });
    EXPECT_EQ(failure == "<no failure>" ? read : failure, c.read);
  }
  EXPECT_THROW(reg.ReadString("n"), RegistryError);
}
