// The busy banner as a window, on the real window system under Wine: where it is, what it is,
// what it draws, and the cursor rules around it.
#include "desktop/wait_hint.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "common/scoped.h"
#include "common/wide.h"
#include "desktop/busy_cursor.h"
#include "ui/application.h"
#include "ui/program_cursor.h"

using namespace autoreg;

namespace {

class WaitHintTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<ApplicationWindow>(cursor_);
    app_->Initialize();
    app_->SetTitle("banner test");
  }
  void TearDown() override {
    HideWaitHint(*app_);
    app_.reset();
  }
  ProgramCursor cursor_;
  std::unique_ptr<ApplicationWindow> app_;
  BusyCursor busyCursor_{cursor_};
};

// The font the banner draws with, as it answers WM_GETFONT.
HFONT BannerFont() {
  return reinterpret_cast<HFONT>(SendMessageW(FindWaitHint(), WM_GETFONT, 0, 0));
}

RECT WindowRect(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return r;
}

// The bounding box of the pure-blue pixels that the banner's text leaves in its client area,
// read back from the window itself.
struct InkBox {
  int count = 0, left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
};
InkBox BlueInk(HWND h) {
  RECT c;
  GetClientRect(h, &c);
  const WindowDC wdc(h);
  const MemoryDC memory(CreateCompatibleDC(wdc.get()));
  HDC mem = memory.get();
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = c.right;
  bi.bmiHeader.biHeight = -c.bottom;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const GdiObject<HBITMAP> bmp(CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  const SelectIn selected(mem, bmp.get());
  BitBlt(mem, 0, 0, c.right, c.bottom, wdc.get(), 0, 0, SRCCOPY);
  GdiFlush();
  InkBox ink;
  const auto* px = static_cast<const DWORD*>(bits);
  for (int y = 0; y < c.bottom; ++y)
    for (int x = 0; x < c.right; ++x) {
      const DWORD p = px[y * c.right + x] & 0xFFFFFF;  // 0x00RRGGBB
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      if (b > 200 && r < 90 && g < 90) {
        ++ink.count;
        ink.left = std::min(ink.left, x);
        ink.top = std::min(ink.top, y);
        ink.right = std::max(ink.right, x);
        ink.bottom = std::max(ink.bottom, y);
      }
    }
  return ink;
}

}  // namespace

TEST_F(WaitHintTest, CentredBannerIsAShadowedToolPopupThatTakesNoClicksAndNoActivation) {
  HWND active = GetActiveWindow();
  ShowWaitHint(*app_, "正在自动更新远程抄报注册文件，请稍后...", true);
  HWND h = FindWaitHint();
  ASSERT_NE(h, nullptr);
  ASSERT_TRUE(IsWindowVisible(h));

  wchar_t cls[64];
  GetClassNameW(h, cls, 64);
  EXPECT_STREQ(cls, L"TWndHint");
  const LONG_PTR style = GetWindowLongPtrW(h, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_TRUE(style & WS_BORDER);
  EXPECT_FALSE(style & WS_CAPTION & ~WS_BORDER) << "no caption";
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  const DWORD classStyle = GetClassLongW(h, GCL_STYLE);
  EXPECT_TRUE(classStyle & CS_SAVEBITS);
  EXPECT_TRUE(classStyle & 0x00020000) << "CS_DROPSHADOW";
  EXPECT_EQ(GetWindow(h, GW_OWNER), app_->Handle());

  // Placed from the primary screen's size, 4 pixels taller than asked.
  const int w = GetSystemMetrics(SM_CXSCREEN), ht = GetSystemMetrics(SM_CYSCREEN);
  const RECT r = WindowRect(h);
  EXPECT_EQ(r.left, w / 2 - 250);
  EXPECT_EQ(r.top, ht / 2 - 15);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - r.top, 34);

  EXPECT_EQ(SendMessageW(h, WM_NCHITTEST, 0, MAKELPARAM(r.left + 50, r.top + 10)), HTTRANSPARENT);
  EXPECT_EQ(SendMessageW(h, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  EXPECT_EQ(GetActiveWindow(), active) << "showing the banner must not activate it";
  EXPECT_EQ(cursor_.Shape(), CursorShape::Wait);
}

TEST_F(WaitHintTest, TextIsPaintedBeforeShowReturnsInBlueFromTenPixelsIn) {
  ShowWaitHint(*app_, "正在自动更新远程抄报注册文件，请稍后...", true);
  // No message is handled here: what ShowWaitHint painted is all there is.
  const InkBox ink = BlueInk(FindWaitHint());
  ASSERT_GT(ink.count, 50) << "no text painted";
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 10);
  EXPECT_LT(ink.left, 14);

  LOGFONTW lf{};
  GetObjectW(BannerFont(), sizeof lf, &lf);
  EXPECT_STREQ(lf.lfFaceName, L"宋体");
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfHeight, -MulDiv(9, GetDeviceCaps(ScreenDC().get(), LOGPIXELSY), 72));
}

TEST_F(WaitHintTest, FontTakesCharacterSetPitchAndQualityFromTheStatusBarFont) {
  // A status-bar font unlike the defaults, for this test only, so that copying shows.
  NONCLIENTMETRICSW saved{};
  saved.cbSize = sizeof saved;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof saved, &saved, 0));
  const ScopeExit restore(
      [&] { SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof saved, &saved, 0); });
  NONCLIENTMETRICSW ncm = saved;
  ncm.lfStatusFont.lfCharSet = GB2312_CHARSET;
  ncm.lfStatusFont.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
  ncm.lfStatusFont.lfQuality = ANTIALIASED_QUALITY;
  ASSERT_TRUE(SystemParametersInfoW(SPI_SETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));

  ShowWaitHint(*app_, "busy", true);
  LOGFONTW lf{};
  GetObjectW(BannerFont(), sizeof lf, &lf);
  EXPECT_EQ(lf.lfCharSet, GB2312_CHARSET);
  EXPECT_EQ(lf.lfPitchAndFamily, FIXED_PITCH | FF_MODERN);
  EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
  // Face, height and weight stay the banner's own.
  EXPECT_STREQ(lf.lfFaceName, L"宋体");
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
}

TEST_F(WaitHintTest, TextWiderThanTheBannerWrapsBetweenWordsAndStaysInside) {
  std::string text;
  for (int i = 0; i < 30; ++i) text += "waiting ";
  ShowWaitHint(*app_, text, true);
  HWND h = FindWaitHint();
  RECT client;
  GetClientRect(h, &client);
  TEXTMETRICW tm{};
  {
    const WindowDC dc(h);
    const SelectIn font(dc.get(), BannerFont());
    GetTextMetricsW(dc.get(), &tm);
  }
  const InkBox ink = BlueInk(h);
  ASSERT_GT(ink.count, 50) << "no text painted";
  EXPECT_GE(ink.top, 10);
  // A second line begins below the first: the text wrapped rather than running on.
  EXPECT_GE(ink.bottom, 10 + tm.tmHeight) << "line height " << tm.tmHeight;
  // Nothing is drawn past the banner's right edge (the ink box is read from the client area,
  // so check that the last column is clear, which a line running on would fill).
  EXPECT_LT(ink.right, client.right - 1);
}

TEST_F(WaitHintTest, AmpersandsAreShownAsThemselves) {
  // With prefix processing "&&&&&&&&" would draw as four characters; drawn as eight, the ink
  // is about as wide as eight ampersands in the banner font.
  ShowWaitHint(*app_, "&&&&&&&&", true);
  const InkBox ink = BlueInk(FindWaitHint());
  SIZE eight{}, four{};
  {
    const WindowDC dc(FindWaitHint());
    const SelectIn font(dc.get(), BannerFont());
    GetTextExtentPoint32W(dc.get(), L"&&&&&&&&", 8, &eight);
    GetTextExtentPoint32W(dc.get(), L"&&&&", 4, &four);
  }
  ASSERT_GT(ink.count, 0);
  EXPECT_GT(ink.right - ink.left + 1, (four.cx + eight.cx) / 2);
}

TEST_F(WaitHintTest, SecondShowReusesTheBannerWithTheNewTextAndPlace) {
  ShowWaitHint(*app_, "first", true);
  HWND h = FindWaitHint();
  ASSERT_NE(h, nullptr);
  ShowWaitHint(*app_, "second", false);
  EXPECT_EQ(FindWaitHint(), h);
  wchar_t text[32];
  GetWindowTextW(h, text, 32);
  EXPECT_STREQ(text, L"second");
  RECT work;
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const RECT r = WindowRect(h);
  const RECT desk{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  // The corner: from the work area's width and height, then kept inside the desktop.
  const int wantTop =
      std::min<int>(work.bottom - work.top - 30, GetSystemMetrics(SM_CYVIRTUALSCREEN) - 34);
  EXPECT_EQ(r.left, std::max<int>(desk.left, work.right - work.left - 500));
  EXPECT_EQ(r.top, wantTop);
  int windows = 0;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND w, LPARAM n) {
        wchar_t c[32];
        GetClassNameW(w, c, 32);
        if (lstrcmpW(c, L"TWndHint") == 0) ++*reinterpret_cast<int*>(n);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&windows));
  EXPECT_EQ(windows, 1);
}

TEST_F(WaitHintTest, HideRestoresTheDefaultCursorWhateverTheBusyCount) {
  // Without a banner it only resets the cursor.
  cursor_.Set(CursorShape::Wait);
  HideWaitHint(*app_);
  EXPECT_EQ(cursor_.Shape(), CursorShape::Default);
  EXPECT_EQ(FindWaitHint(), nullptr);

  ShowWaitHint(*app_, "busy", true);
  HWND h = FindWaitHint();
  busyCursor_.BeginWait();
  HideWaitHint(*app_);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWaitHint(), nullptr);
  EXPECT_EQ(cursor_.Shape(), CursorShape::Default) << "while the busy count is still 1";
  busyCursor_.EndWait();
  EXPECT_EQ(busyCursor_.WaitCount(), 0);
  EXPECT_EQ(cursor_.Shape(), CursorShape::Default);
}

TEST_F(WaitHintTest, ABannerLeftAtExitGoesWithTheApplication) {
  ShowWaitHint(*app_, "left over", true);
  HWND h = FindWaitHint();
  app_.reset();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(FindWaitHint(), nullptr);
  app_ = std::make_unique<ApplicationWindow>(cursor_);  // for TearDown
}
