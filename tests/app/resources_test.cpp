// What autoreg.exe declares to Windows: the elevation manifest, the program icon and the event
// log's message table.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <tuple>

#include "box_watch.h"

using namespace autoreg::test;

namespace {

// Opens the built executable as a data file and checks two resources in it: the manifest text and
// the icon group with its images. The fixture loads the module before each test and frees it
// afterwards. Both tests read through Resource, which copies the bytes into a string and gives an
// empty one when the resource is not found, so a test has to check the size before it parses.
class ExeResources : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = WinPath(AUTOREG_EXE_PATH);
    // Loaded with these flags the executable runs no code and its imports are not resolved; only
    // its resources can be read.
    module_ = LoadLibraryExA(path.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << path;
  }
  void TearDown() override {
    // TearDown still runs after the assertion in SetUp fails, and module_ is null then.
    if (module_) FreeLibrary(module_);
  }
  std::string Resource(LPCWSTR name, LPCWSTR type) {
    HRSRC r = FindResourceW(module_, name, type);
    if (!r) return {};
    const char* data = static_cast<const char*>(LockResource(LoadResource(module_, r)));
    return std::string(data, SizeofResource(module_, r));
  }
  HMODULE module_ = nullptr;
};

TEST_F(ExeResources, ManifestAsksForAdministratorAndDeclaresDpiAndOsVersionsButNoCommonControls6) {
  const std::string manifest = Resource(MAKEINTRESOURCEW(1), RT_MANIFEST);
  ASSERT_FALSE(manifest.empty());
  // The search is for exact text, so a change of spacing or quoting in the manifest fails here
  // even if its meaning stays the same.
  for (const char* want :
       {"level=\"requireAdministrator\"", "uiAccess=\"false\"",
        // Per-monitor v2, and system awareness where Windows does not know dpiAwareness.
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>",
        "<dpiAwareness "
        "xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2</"
        "dpiAwareness>",
        "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
        "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
    EXPECT_NE(manifest.find(want), std::string::npos) << want;
  // The classic, unthemed controls: no dependency on the version 6 common controls.
  for (const char* unwanted : {"Common-Controls", "<dependency"})
    EXPECT_EQ(manifest.find(unwanted), std::string::npos) << unwanted;
}

TEST_F(ExeResources, MainIconHasEverySizeAndDepth) {
#pragma pack(push, 2)
  // Packed to 2 bytes, an entry takes 14 bytes, as in the file; default alignment would pad it to
  // 16 and shift each entry after the first. Ten entries after the 6-byte header make 146 bytes.
  struct GroupEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitCount;
    DWORD bytes;
    WORD id;
  };
#pragma pack(pop)
  const std::string group = Resource(L"MAINICON", RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u);
  const WORD count = *reinterpret_cast<const WORD*>(group.data() + 4);
  ASSERT_EQ(group.size(), 6u + count * sizeof(GroupEntry));
  std::set<std::tuple<int, int>> found;  // size, bits per pixel
  for (WORD i = 0; i < count; ++i) {
    const auto* e = reinterpret_cast<const GroupEntry*>(group.data() + 6 + i * sizeof(GroupEntry));
    // The width is a single byte, so an image 256 pixels wide is stored as 0.
    const int size = e->width ? e->width : 256;
    found.insert({size, e->bitCount});
    // Every image is there and the system can make an icon of it.
    const std::string image = Resource(MAKEINTRESOURCEW(e->id), RT_ICON);
    ASSERT_EQ(image.size(), e->bytes);
    HICON icon =
        CreateIconFromResourceEx(reinterpret_cast<PBYTE>(const_cast<char*>(image.data())),
                                 static_cast<DWORD>(image.size()), TRUE, 0x00030000, size, size, 0);
    EXPECT_NE(icon, nullptr) << size << "x" << e->bitCount;
    if (icon) DestroyIcon(icon);
  }
  const std::set<std::tuple<int, int>> want = {{16, 4},  {16, 8}, {16, 32}, {32, 4},  {32, 8},
                                               {32, 32}, {48, 4}, {48, 8},  {48, 32}, {256, 32}};
  EXPECT_EQ(found, want);
}

}  // namespace

// Event Viewer formats a record of source autoreg with the exe's message table: every event ID
// the tool writes (1000 + an exit code) must be in it and show the record's text as written.
// The plain exe carries no provider settings; only a packaging with --settings builds them in.
TEST_F(ExeResources, EveryEventIdShowsTheRecordsTextAndNoSettingsAreBuiltIn) {
  for (DWORD id = 1000; id <= 1010; ++id) {
    SCOPED_TRACE(id);
    const wchar_t* text = L"autoreg 1.0.0.8 /update /quiet：退出码 5\r\n在服务器上没有找到注册文件";
    const DWORD_PTR args[] = {reinterpret_cast<DWORD_PTR>(text)};
    wchar_t shown[512] = {};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                        module_, id, 0, shown, static_cast<DWORD>(std::size(shown)),
                                        reinterpret_cast<va_list*>(const_cast<DWORD_PTR*>(args)));
    ASSERT_NE(length, 0u) << GetLastError();
    EXPECT_EQ(std::wstring(shown), std::wstring(text) + L"\r\n");
  }
  EXPECT_TRUE(Resource(L"AUTOREG_SETTINGS", RT_RCDATA).empty());
}
