#include "app/main_window.h"

#include "app/next_step_texts.h"
#include "app/presenters.h"
#include "app/texts.h"
#include "common/settings.h"
#include "common/text.h"
#include "desktop/version_info.h"
#include "ui/application.h"
#include "ui/shell.h"

namespace autoreg {

namespace {

constexpr COLORREF kMaroon = RGB(128, 0, 0);

void InstructionFont(TFont& font) {
  font.SetName(kSongTi);
  font.SetHeight(16);
  font.SetColor(kMaroon);
}

bool HighContrastOn() {
  HIGHCONTRASTW hc{};
  hc.cbSize = sizeof hc;
  return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof hc, &hc, 0) &&
         (hc.dwFlags & HCF_HIGHCONTRASTON);
}

// A web address is shown as it is; the guide beside the executable by its file name.
std::string HelpLinkText(const std::string& address) {
  return IsWebAddress(address) ? address : FileNamePart(address);
}

TLabel* MakeLabel(TComponent* owner, TWinControl* parent, int left, int top,
                  const std::string& text, bool instruction) {
  auto* label = new TLabel(owner);
  label->SetParent(parent);
  if (instruction) InstructionFont(label->Font());
  label->SetBounds(left, top, 0, 0);
  label->SetText(text);
  return label;
}

}  // namespace

// The window class stays "TForm1", the name by which other programs (and the end-to-end tests)
// find this window. The controls are made in the order Windows has always listed them, step
// 1's second line last.
MainWindow::MainWindow(TComponent* Owner, const std::string& helpAddress, const ToolServices* tool,
                       const std::string& hotline)
    : TForm(Owner, L"TForm1"), tool_(tool), helpAddress_(helpAddress) {
  Font().SetName(kSongTi);
  Font().SetHeight(12);
  Font().SetColor(TFont::SysColor(COLOR_WINDOWTEXT));
  SetText(app_texts::kProductTitle);
  SetClientSize(588, 360);

  ownerNotice = MakeLabel(this, this, 352, 324, app_texts::kOwnerNotice, false);

  updateButton = new TButton(this);
  updateButton->SetParent(this);
  updateButton->SetBounds(120, 208, 137, 89);
  updateButton->Font().SetHeight(19);
  updateButton->Font().SetBold(true);
  updateButton->SetText(app_texts::kUpdateButton);
  updateButton->SetTabOrder(0);
  updateButton->OnClick = [this] { UpdateClick(); };

  exitButton = new TButton(this);
  exitButton->SetParent(this);
  exitButton->SetBounds(320, 208, 137, 89);
  exitButton->SetText(app_texts::kExitButton);
  exitButton->SetTabOrder(1);
  exitButton->OnClick = [this] { ExitClick(); };

  stepsGroup = new TGroupBox(this);
  stepsGroup->SetParent(this);
  stepsGroup->SetBounds(24, 16, 537, 169);
  stepsGroup->SetTabOrder(2);

  step1Label = MakeLabel(this, stepsGroup, 24, 20, app_texts::kStep1, true);
  step2Label = MakeLabel(this, stepsGroup, 24, 78, app_texts::kStep2, true);
  step3Label = MakeLabel(this, stepsGroup, 24, 110, app_texts::kStep3, true);
  helpLink = MakeLabel(this, stepsGroup, 49, 134, HelpLinkText(helpAddress), true);
  helpLink->Font().SetUnderline(true);
  helpLink->SetCursor(crHandPoint);
  helpLink->OnClick = [this] { HelpLinkClick(); };
  step1MoreLabel = MakeLabel(this, stepsGroup, 49, 44, app_texts::kStep1More, true);
  // Under the group, in line with the steps' text, in the window's own font (in the
  // instructions' colour, ShowInHighContrast): the hotline is at most kMaxHotlineChars
  // characters, so the line stays inside the window.
  if (!hotline.empty())
    hotlineLabel =
        MakeLabel(this, this, 48, 190, app_texts::next_step::HotlineLabel(hotline), false);

  // The help link is the third stop of the Tab key, after the two buttons.
  helpLink->SetTabStop(true);
  ShowInHighContrast(HighContrastOn());

  OnShow = [this] { ShowVersionInCaption(); };
}

void MainWindow::ShowInHighContrast(bool on) {
  // Maroon on the button face reads at about 1.9:1 on a dark high-contrast scheme; there the
  // instructions take the scheme's own text colour for that face.
  const COLORREF ink = on ? TFont::SysColor(COLOR_BTNTEXT) : kMaroon;
  for (TLabel* label : {step1Label, step1MoreLabel, step2Label, step3Label, helpLink})
    label->Font().SetColor(ink);
  if (hotlineLabel) hotlineLabel->Font().SetColor(ink);
}

LRESULT MainWindow::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  // The user switches high contrast on or off while the window is up.
  if (msg == WM_SYSCOLORCHANGE || (msg == WM_SETTINGCHANGE && wp == SPI_SETHIGHCONTRAST))
    ShowInHighContrast(HighContrastOn());
  return TForm::WndProc(msg, wp, lp);
}

void MainWindow::ShowVersionInCaption() {
  SetText(std::string(app_texts::kProductTitle) + " V" + GetFileVersionString());
}

// The update: who the taxpayer is, which registration file is theirs, fetch it from the
// provider, record the year, tell the user (presenters.cpp).
void MainWindow::UpdateClick() {
  if (tool_) UpdateFromWindow(*tool_, [this] { Close(); });
}

void MainWindow::ExitClick() { Close(); }

void MainWindow::HelpLinkClick() {
  // Without the desktop's shell, the user gets the address to open as themselves.
  if (!ShellOpen(helpAddress_) && Application)
    Application->MessageBox(app_texts::HelpNotOpened(helpAddress_), Application->Title(),
                            MB_OK | MB_ICONINFORMATION);
}

}  // namespace autoreg
