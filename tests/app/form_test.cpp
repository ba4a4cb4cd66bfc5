// The real main window, created in this process: fonts (GDI fonts cannot be read from another
// process), layout, tab order and the settings behind the help link.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "app/app_settings.h"
#include "app/main_window.h"
#include "app/texts.h"
#include "common/scoped.h"
#include "common/wide.h"
#include "desktop/wait_hint.h"
#include "ui/application.h"
#include "ui/program_cursor.h"
#include "ui/scale.h"

using namespace autoreg;

namespace {

LOGFONTW FontOf(HWND h) {
  LOGFONTW lf{};
  HFONT f = reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0));
  EXPECT_NE(f, nullptr);
  GetObjectW(f, sizeof lf, &lf);
  return lf;
}

std::string Text(HWND h) {
  wchar_t text[1024];
  const int n = GetWindowTextW(h, text, 1024);
  return Narrow(std::wstring_view(text, static_cast<size_t>(n)));
}

int Width(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r.right - r.left;
}

int Height(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  return r.bottom - r.top;
}

RECT InParent(HWND h) {
  RECT r;
  GetWindowRect(h, &r);
  MapWindowPoints(nullptr, GetParent(h), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<ApplicationWindow>(cursor_);
    app_->Initialize();
    form_ = CreateMainWindow(*app_, ReadAppSettings().helpUrl, nullptr);
    c_ = MainWindowControlsOf(form_);
  }
  void TearDown() override { DestroyWindow(form_); }
  void Show() { ShowWindow(form_, SW_SHOWNORMAL); }
  // The Tab key as the message loop hands it to the window (with Shift held for backwards).
  void PressTab(bool backwards = false) {
    BYTE keys[256];
    GetKeyboardState(keys);
    const BYTE shift = keys[VK_SHIFT];
    keys[VK_SHIFT] = backwards ? 0x80 : 0;
    SetKeyboardState(keys);
    MSG msg{GetFocus(), WM_KEYDOWN, VK_TAB, 1, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageW(form_, &msg));
    keys[VK_SHIFT] = shift;
    SetKeyboardState(keys);
  }
  ProgramCursor cursor_;
  std::unique_ptr<ApplicationWindow> app_;
  HWND form_ = nullptr;
  MainWindowControls c_{};
};

TEST_F(FormTest, Fonts) {
  struct Case {
    HWND control;
    int height;
    bool bold;
    bool underline;
  } cases[] = {
      {form_, 12, false, false},           {c_.owner_notice, 12, false, false},
      {c_.update_button, 19, true, false}, {c_.exit_button, 12, false, false},
      {c_.steps_group, 12, false, false},  {c_.step1, 16, false, false},
      {c_.step2, 16, false, false},        {c_.step3, 16, false, false},
      {c_.help_link, 16, false, true},     {c_.step1_more, 16, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.control));
    const LOGFONTW lf = FontOf(c.control);
    EXPECT_STREQ(lf.lfFaceName, L"宋体");
    EXPECT_EQ(lf.lfHeight, -c.height);  // character height, not cell height
    EXPECT_EQ(lf.lfWeight, c.bold ? FW_BOLD : FW_NORMAL);
    EXPECT_EQ(lf.lfUnderline != 0, c.underline);
    EXPECT_FALSE(lf.lfItalic);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  }
}

// Paints a label into a bitmap and counts the pixels in ink, in the button face behind it,
// and in any other colour.
struct Inks {
  int ink = 0, face = 0, other = 0;
};
Inks PaintedInks(HWND label, COLORREF ink) {
  RECT r;
  GetClientRect(label, &r);
  const ScreenDC screen;
  const MemoryDC memory(CreateCompatibleDC(screen.get()));
  HDC dc = memory.get();
  const GdiObject<HBITMAP> bmp(CreateCompatibleBitmap(screen.get(), r.right, r.bottom));
  const SelectIn selected(dc, bmp.get());
  SendMessageW(label, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
  Inks inks;
  for (int y = 0; y < r.bottom; ++y)
    for (int x = 0; x < r.right; ++x) {
      const COLORREF p = GetPixel(dc, x, y);
      if (p == ink)
        ++inks.ink;
      else if (p == GetSysColor(COLOR_BTNFACE))
        ++inks.face;
      else
        ++inks.other;
    }
  return inks;
}

TEST_F(FormTest, TextColoursAsDrawnAndInHighContrast) {
  // Maroon by default; in high contrast the scheme's text colour for the button face, which
  // is what the instructions stand on (the owner notice has it anyway).
  struct Case {
    bool highContrast;
    HWND label;
    COLORREF ink;
  } cases[] = {{false, c_.step2, RGB(128, 0, 0)},
               {false, c_.help_link, RGB(128, 0, 0)},
               {false, c_.owner_notice, GetSysColor(COLOR_WINDOWTEXT)},
               {true, c_.step1, GetSysColor(COLOR_BTNTEXT)},
               {true, c_.step2, GetSysColor(COLOR_BTNTEXT)},
               {true, c_.help_link, GetSysColor(COLOR_BTNTEXT)},
               {true, c_.owner_notice, GetSysColor(COLOR_WINDOWTEXT)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.label) + (c.highContrast ? " (high contrast)" : ""));
    ShowMainWindowInHighContrast(form_, c.highContrast);
    const Inks inks = PaintedInks(c.label, c.ink);
    EXPECT_GT(inks.ink, 20) << "text in its colour";
    EXPECT_GT(inks.face, inks.ink) << "on the button face behind it";
    if (c.highContrast) {
      EXPECT_EQ(PaintedInks(c.label, RGB(128, 0, 0)).ink, 0) << "no maroon left";
    }
  }
  ShowMainWindowInHighContrast(form_, false);
}

TEST_F(FormTest, ClientAreaAndFixedPositions) {
  RECT client;
  GetClientRect(form_, &client);
  EXPECT_EQ(client.right, 588);
  EXPECT_EQ(client.bottom, 360);
  struct Case {
    HWND control;
    HWND parent;
    RECT want;  // left, top, right, bottom
  } cases[] = {
      {c_.update_button, form_, {120, 208, 257, 297}},
      {c_.exit_button, form_, {320, 208, 457, 297}},
      {c_.steps_group, form_, {24, 16, 561, 185}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Text(c.control));
    EXPECT_EQ(GetParent(c.control), c.parent);
    const RECT r = InParent(c.control);
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
  for (HWND l : {c_.step1, c_.step2, c_.step3, c_.help_link, c_.step1_more})
    EXPECT_EQ(GetParent(l), c_.steps_group) << Text(l);
}

TEST_F(FormTest, LabelsSizeThemselvesAndStayOneLineEach) {
  // The first instruction's trailing line break makes it exactly two lines high; the others
  // are one line each, however long, since labels do not wrap.
  const int line = Height(c_.step2);
  EXPECT_GT(line, 0);
  EXPECT_EQ(Height(c_.step1), 2 * line);
  EXPECT_EQ(Height(c_.step3), line);
  const int before = Width(c_.help_link);
  // The link as wide as its address, short or long.
  const HWND short_one = CreateMainWindow(*app_, "http://x/", nullptr);
  const HWND short_link = MainWindowControlsOf(short_one).help_link;
  EXPECT_LT(Width(short_link), before);
  const HWND long_one = CreateMainWindow(*app_, std::string(200, 'w'), nullptr);
  const HWND long_link = MainWindowControlsOf(long_one).help_link;
  EXPECT_GT(Width(long_link), 588);
  EXPECT_EQ(Height(long_link), line);
  RECT r;
  GetClientRect(long_link, &r);
  EXPECT_EQ(r.right, Width(long_link));
  DestroyWindow(short_one);
  DestroyWindow(long_one);
}

// Windows sends WM_DPICHANGED when the window moves to a monitor of another scale, or the
// scale changes; Wine never does, so the test sends it as Windows would: the new DPI, and the
// window's rectangle scaled about its top-left corner as the suggested one.
RECT SendDpiChanged(HWND h, int from, int to) {
  RECT r;
  GetWindowRect(h, &r);
  RECT suggested{r.left + 7, r.top + 5, r.left + 7 + MulDiv(r.right - r.left, to, from),
                 r.top + 5 + MulDiv(r.bottom - r.top, to, from)};
  SendMessageW(h, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(to, to),
               reinterpret_cast<LPARAM>(&suggested));
  return suggested;
}

// Every window below parent, depth first.
void Descendants(HWND parent, std::vector<HWND>& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    out.push_back(c);
    Descendants(c, out);
  }
}

TEST_F(FormTest, ADpiChangeRescalesTheWindowItsFontsAndItsLayout) {
  Show();
  const struct {
    HWND control;
    int height;
  } fonts[] = {{c_.owner_notice, 12}, {c_.update_button, 19}, {c_.exit_button, 12},
               {c_.step1, 16},        {c_.step2, 16},         {c_.step3, 16},
               {c_.help_link, 16},    {c_.step1_more, 16}};
  int dpi = ScreenPixelsPerInch();
  for (int to : {96, 144, 120}) {
    SCOPED_TRACE(to);
    const RECT suggested = SendDpiChanged(form_, dpi, to);
    dpi = to;
    RECT window;
    GetWindowRect(form_, &window);
    EXPECT_EQ(window.left, suggested.left) << "the window goes where Windows suggests";
    EXPECT_EQ(window.top, suggested.top);
    RECT client;
    GetClientRect(form_, &client);
    EXPECT_EQ(client.right, MulDiv(588, dpi, 96));
    EXPECT_EQ(client.bottom, MulDiv(360, dpi, 96));
    // The buttons and the group box keep their places, scaled.
    const RECT exitButton = InParent(c_.exit_button);
    EXPECT_EQ(exitButton.left, MulDiv(320, dpi, 96));
    EXPECT_EQ(exitButton.bottom, MulDiv(297, dpi, 96));
    const RECT group = InParent(c_.steps_group);
    EXPECT_EQ(group.right, MulDiv(561, dpi, 96));
    // Every control inside its parent.
    std::vector<HWND> all;
    Descendants(form_, all);
    EXPECT_EQ(all.size(), 9u);
    for (HWND c : all) {
      RECT r = InParent(c), parent;
      GetClientRect(GetParent(c), &parent);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= parent.right && r.bottom <= parent.bottom)
          << Text(c);
    }
    // Each text in a font made for the new DPI, and inside its control.
    for (const auto& f : fonts) {
      const std::string text = Text(f.control);
      SCOPED_TRACE(text);
      HWND h = f.control;
      EXPECT_EQ(FontOf(h).lfHeight, -MulDiv(f.height, dpi, 96));
      const ScreenDC screen;
      const SelectIn selected(screen.get(),
                              reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)));
      TEXTMETRICW tm{};
      GetTextMetricsW(screen.get(), &tm);
      RECT inside;
      GetClientRect(h, &inside);
      int lines = 0;
      size_t at = 0;
      const std::wstring wide = Widen(text);
      while (at <= wide.size()) {
        size_t end = wide.find(L"\r\n", at);
        if (end == std::wstring::npos) end = wide.size();
        SIZE size{};
        GetTextExtentPoint32W(screen.get(), wide.c_str() + at, static_cast<int>(end - at), &size);
        EXPECT_LE(size.cx, inside.right) << "text width";
        ++lines;
        at = end + 2;
      }
      EXPECT_LE(lines * tm.tmHeight, inside.bottom) << "text height";
    }
  }
}

TEST_F(FormTest, ADpiChangeLaysTheBusyBannerOutAgain) {
  ShowWaitHint(*app_, app_texts::kBanner, true);
  const HWND h = FindWaitHint();
  ASSERT_NE(h, nullptr);
  int dpi = ScreenPixelsPerInch();
  for (int to : {96, 144, 120}) {
    SCOPED_TRACE(to);
    SendDpiChanged(h, dpi, to);
    dpi = to;
    // Sized for the new DPI and centred on the screen again, whatever Windows suggested.
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, MulDiv(500, dpi, 96));
    EXPECT_EQ(r.bottom - r.top, MulDiv(30, dpi, 96) + 4);
    EXPECT_LE(std::abs(r.left + r.right - GetSystemMetrics(SM_CXSCREEN)), 1) << r.left;
    EXPECT_LE(std::abs(r.top + r.bottom - 4 - GetSystemMetrics(SM_CYSCREEN)), 1) << r.top;
    EXPECT_EQ(FontOf(h).lfHeight, -MulDiv(12, dpi, 96));
    EXPECT_TRUE(IsWindowVisible(h));
  }
  HideWaitHint(*app_);
}

TEST_F(FormTest, TabOrderVisitsTheTwoButtonsAndTheHelpLink) {
  Show();
  SetForegroundWindow(form_);
  EXPECT_EQ(GetFocus(), c_.update_button);
  const HWND expected[] = {c_.exit_button, c_.help_link, c_.update_button, c_.exit_button};
  for (HWND want : expected) {
    PressTab();
    EXPECT_EQ(GetFocus(), want);
  }
  PressTab(true);
  EXPECT_EQ(GetFocus(), c_.update_button);
  PressTab(true);
  EXPECT_EQ(GetFocus(), c_.help_link);
}

TEST_F(FormTest, TheFocusedHelpLinkShowsAFocusFrame) {
  // The dotted frame inverts the face round the text: pixels neither maroon nor the face
  // appear when the focus arrives, and go when it leaves.
  Show();
  SetForegroundWindow(form_);
  const auto framePixels = [&] { return PaintedInks(c_.help_link, RGB(128, 0, 0)).other; };
  const int unfocused = framePixels();
  SetFocus(c_.help_link);
  ASSERT_EQ(GetFocus(), c_.help_link);
  EXPECT_GT(framePixels(), unfocused + 20);
  SetFocus(c_.update_button);
  EXPECT_EQ(framePixels(), unfocused);
}

TEST_F(FormTest, CaptionAfterShowNamesTheProductAndThisProgramsVersion) {
  EXPECT_EQ(Text(form_), "远程抄报注册文件更新工具");
  Show();
  // This test program has no version block, so the caption ends with " V".
  EXPECT_EQ(Text(form_), "远程抄报注册文件更新工具 V");
  wchar_t caption[256];
  GetWindowTextW(form_, caption, 256);
  EXPECT_STREQ(caption, L"远程抄报注册文件更新工具 V");
}

TEST(HelpAddress, OnlyWebAddressesAreTakenFromTheFileAndOtherwiseTheGuideBesideTheProgram) {
  // The guide shipped beside the executable, opened through the shell like an address.
  const std::string guide = ExecutableDirectory() + "使用说明.html";
  EXPECT_EQ(guide.find(":\\"), 1u) << guide;
  struct Case {
    const char* ini;
    std::string url;
  } cases[] = {
      {"[help]\nurl=http://192.0.2.5/help.html\n", "http://192.0.2.5/help.html"},
      {"[help]\nurl=HTTPS://example.org/a?b=1&c=2\n", "HTTPS://example.org/a?b=1&c=2"},
      {"[help]\nurl=file:///C:/Windows/notepad.exe\n", guide},
      {"[help]\nurl=C:\\Windows\\system32\\cmd.exe\n", guide},
      {"[help]\nurl=http://x.example/\" --flag\n", guide},
      {"[help]\nurl=https://..\\..\\x.exe\n", guide},
      {"[help]\nurl=http://\n", guide},
      {"[help]\nurl=\n", guide},
      {"[ftp]\nhost=192.0.2.1\n", guide},
  };
  char dir[MAX_PATH];
  GetTempPathA(MAX_PATH, dir);
  const std::string path = std::string(dir) + "autoreg_form_test.ini";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    {
      std::ofstream f(path, std::ios::binary);
      f << c.ini;
    }
    EXPECT_EQ(ReadAppSettings(path).helpUrl, c.url);
  }
  std::remove(path.c_str());
  const ToolOptions none = ReadAppSettings(std::string(dir) + "no-such-autoreg.ini");
  EXPECT_FALSE(none.fileFound);
  EXPECT_EQ(none.helpUrl, guide);
}

}  // namespace
