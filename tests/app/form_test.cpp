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
#include "ui/scale.h"

using namespace autoreg;

namespace {

LOGFONTW FontOf(TWinControl* c) {
  LOGFONTW lf{};
  HFONT f = reinterpret_cast<HFONT>(SendMessageW(c->Handle(), WM_GETFONT, 0, 0));
  EXPECT_NE(f, nullptr);
  GetObjectW(f, sizeof lf, &lf);
  return lf;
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
    app_ = std::make_unique<TApplication>();
    app_->Initialize();
    form_ = app_->CreateForm<MainWindow>(ReadAppSettings().helpUrl, nullptr);
  }
  std::unique_ptr<TApplication> app_;
  MainWindow* form_ = nullptr;
};

TEST_F(FormTest, Fonts) {
  struct Case {
    TWinControl* control;
    int height;
    bool bold;
    bool underline;
  } cases[] = {
      {form_, 12, false, false},
      {form_->ownerNotice, 12, false, false},
      {form_->updateButton, 19, true, false},
      {form_->exitButton, 12, false, false},
      {form_->stepsGroup, 12, false, false},
      {form_->step1Label, 16, false, false},
      {form_->step2Label, 16, false, false},
      {form_->step3Label, 16, false, false},
      {form_->helpLink, 16, false, true},
      {form_->step1MoreLabel, 16, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control->Text());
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
Inks PaintedInks(TLabel* label, COLORREF ink) {
  RECT r;
  GetClientRect(label->Handle(), &r);
  const ScreenDC screen;
  const MemoryDC memory(CreateCompatibleDC(screen.get()));
  HDC dc = memory.get();
  const GdiObject<HBITMAP> bmp(CreateCompatibleBitmap(screen.get(), r.right, r.bottom));
  const SelectIn selected(dc, bmp.get());
  SendMessageW(label->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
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
    TLabel* label;
    COLORREF ink;
  } cases[] = {{false, form_->step2Label, RGB(128, 0, 0)},
               {false, form_->helpLink, RGB(128, 0, 0)},
               {false, form_->ownerNotice, GetSysColor(COLOR_WINDOWTEXT)},
               {true, form_->step1Label, GetSysColor(COLOR_BTNTEXT)},
               {true, form_->step2Label, GetSysColor(COLOR_BTNTEXT)},
               {true, form_->helpLink, GetSysColor(COLOR_BTNTEXT)},
               {true, form_->ownerNotice, GetSysColor(COLOR_WINDOWTEXT)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label->Text() + (c.highContrast ? " (high contrast)" : ""));
    form_->ShowInHighContrast(c.highContrast);
    const Inks inks = PaintedInks(c.label, c.ink);
    EXPECT_GT(inks.ink, 20) << "text in its colour";
    EXPECT_GT(inks.face, inks.ink) << "on the button face behind it";
    if (c.highContrast) {
      EXPECT_EQ(PaintedInks(c.label, RGB(128, 0, 0)).ink, 0) << "no maroon left";
    }
  }
  form_->ShowInHighContrast(false);
}

TEST_F(FormTest, ClientAreaAndFixedPositions) {
  RECT client;
  GetClientRect(form_->Handle(), &client);
  EXPECT_EQ(client.right, 588);
  EXPECT_EQ(client.bottom, 360);
  struct Case {
    TWinControl* control;
    HWND parent;
    RECT want;  // left, top, right, bottom
  } cases[] = {
      {form_->updateButton, form_->Handle(), {120, 208, 257, 297}},
      {form_->exitButton, form_->Handle(), {320, 208, 457, 297}},
      {form_->stepsGroup, form_->Handle(), {24, 16, 561, 185}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control->Text());
    EXPECT_EQ(GetParent(c.control->Handle()), c.parent);
    const RECT r = InParent(c.control->Handle());
    EXPECT_EQ(r.left, c.want.left);
    EXPECT_EQ(r.top, c.want.top);
    EXPECT_EQ(r.right, c.want.right);
    EXPECT_EQ(r.bottom, c.want.bottom);
  }
  for (TLabel* l : {form_->step1Label, form_->step2Label, form_->step3Label, form_->helpLink,
                    form_->step1MoreLabel})
    EXPECT_EQ(GetParent(l->Handle()), form_->stepsGroup->Handle()) << l->Text();
}

TEST_F(FormTest, LabelsSizeThemselvesAndStayOneLineEach) {
  // The first instruction's trailing line break makes it exactly two lines high; the others
  // are one line each, however long, since labels do not wrap.
  const int line = form_->step2Label->Height();
  EXPECT_GT(line, 0);
  EXPECT_EQ(form_->step1Label->Height(), 2 * line);
  EXPECT_EQ(form_->step3Label->Height(), line);
  const int before = form_->helpLink->Width();
  form_->helpLink->SetText("http://x/");
  EXPECT_LT(form_->helpLink->Width(), before);
  form_->helpLink->SetText(std::string(200, 'w'));
  EXPECT_GT(form_->helpLink->Width(), 588);
  EXPECT_EQ(form_->helpLink->Height(), line);
  RECT r;
  GetClientRect(form_->helpLink->Handle(), &r);
  EXPECT_EQ(r.right, form_->helpLink->Width());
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

LOGFONTW FontOf(HWND h) {
  LOGFONTW lf{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(h, WM_GETFONT, 0, 0)), sizeof lf, &lf);
  return lf;
}

// Every window below parent, depth first.
void Descendants(HWND parent, std::vector<HWND>& out) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    out.push_back(c);
    Descendants(c, out);
  }
}

TEST_F(FormTest, ADpiChangeRescalesTheWindowItsFontsAndItsLayout) {
  form_->Show();
  const struct {
    TWinControl* control;
    int height;
  } fonts[] = {{form_->ownerNotice, 12}, {form_->updateButton, 19},  {form_->exitButton, 12},
               {form_->step1Label, 16},  {form_->step2Label, 16},    {form_->step3Label, 16},
               {form_->helpLink, 16},    {form_->step1MoreLabel, 16}};
  int dpi = ScreenPixelsPerInch();
  for (int to : {96, 144, 120}) {
    SCOPED_TRACE(to);
    const RECT suggested = SendDpiChanged(form_->Handle(), dpi, to);
    dpi = to;
    RECT window;
    GetWindowRect(form_->Handle(), &window);
    EXPECT_EQ(window.left, suggested.left) << "the window goes where Windows suggests";
    EXPECT_EQ(window.top, suggested.top);
    RECT client;
    GetClientRect(form_->Handle(), &client);
    EXPECT_EQ(client.right, MulDiv(588, dpi, 96));
    EXPECT_EQ(client.bottom, MulDiv(360, dpi, 96));
    // The buttons and the group box keep their places, scaled.
    const RECT exitButton = InParent(form_->exitButton->Handle());
    EXPECT_EQ(exitButton.left, MulDiv(320, dpi, 96));
    EXPECT_EQ(exitButton.bottom, MulDiv(297, dpi, 96));
    const RECT group = InParent(form_->stepsGroup->Handle());
    EXPECT_EQ(group.right, MulDiv(561, dpi, 96));
    // Every control inside its parent.
    std::vector<HWND> all;
    Descendants(form_->Handle(), all);
    EXPECT_EQ(all.size(), 9u);
    for (HWND c : all) {
      RECT r = InParent(c), parent;
      GetClientRect(GetParent(c), &parent);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= parent.right && r.bottom <= parent.bottom)
          << TWinControl::FromHandle(c)->Text();
    }
    // Each text in a font made for the new DPI, and inside its control.
    for (const auto& f : fonts) {
      const std::string& text = f.control->Text();
      SCOPED_TRACE(text);
      HWND h = f.control->Handle();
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
  ShowWaitHint(app_texts::kBanner, true);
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
  HideWaitHint();
}

TEST_F(FormTest, TabOrderVisitsTheTwoButtonsAndTheHelpLink) {
  form_->Show();
  SetForegroundWindow(form_->Handle());
  EXPECT_EQ(GetFocus(), form_->updateButton->Handle());
  const HWND expected[] = {form_->exitButton->Handle(), form_->helpLink->Handle(),
                           form_->updateButton->Handle(), form_->exitButton->Handle()};
  for (HWND want : expected) {
    form_->SelectNext(true);
    EXPECT_EQ(GetFocus(), want);
  }
  form_->SelectNext(false);
  EXPECT_EQ(GetFocus(), form_->updateButton->Handle());
  form_->SelectNext(false);
  EXPECT_EQ(GetFocus(), form_->helpLink->Handle());
}

TEST_F(FormTest, TheFocusedHelpLinkShowsAFocusFrame) {
  // The dotted frame inverts the face round the text: pixels neither maroon nor the face
  // appear when the focus arrives, and go when it leaves.
  form_->Show();
  SetForegroundWindow(form_->Handle());
  const auto framePixels = [&] { return PaintedInks(form_->helpLink, RGB(128, 0, 0)).other; };
  const int unfocused = framePixels();
  form_->helpLink->SetFocus();
  ASSERT_EQ(GetFocus(), form_->helpLink->Handle());
  EXPECT_GT(framePixels(), unfocused + 20);
  form_->updateButton->SetFocus();
  EXPECT_EQ(framePixels(), unfocused);
}

TEST_F(FormTest, CaptionAfterShowNamesTheProductAndThisProgramsVersion) {
  form_->Show();
  // This test program has no version block, so the caption ends with " V".
  EXPECT_EQ(form_->Text(), "远程抄报注册文件更新工具 V");
  wchar_t caption[256];
  GetWindowTextW(form_->Handle(), caption, 256);
  EXPECT_STREQ(caption, L"远程抄报注册文件更新工具 V");
}

// A form of a subclass is made with the subclass's own window parameters: the window comes
// after the whole object exists, not from TForm's constructor.
class ToolWindowForm : public TForm {
 public:
  explicit ToolWindowForm(TComponent* owner) : TForm(owner, L"ToolWindowForm") {
    SetClientSize(200, 100);
  }

 protected:
  void CreateParams(TCreateParams& params) override {
    TForm::CreateParams(params);
    params.className = L"ToolWindowFormOwnClass";
    params.exStyle |= WS_EX_TOOLWINDOW;
  }
};

TEST_F(FormTest, ASubclassCreateParamsShapesItsWindow) {
  auto* form = app_->CreateForm<ToolWindowForm>();
  ASSERT_TRUE(form->HandleAllocated());
  wchar_t cls[64];
  GetClassNameW(form->Handle(), cls, 64);
  EXPECT_STREQ(cls, L"ToolWindowFormOwnClass");
  EXPECT_TRUE(GetWindowLongPtrW(form->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // The client size asked for in the constructor holds for the window made afterwards.
  RECT client;
  GetClientRect(form->Handle(), &client);
  EXPECT_EQ(client.right, Scaled(200));
  EXPECT_EQ(client.bottom, Scaled(100));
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
