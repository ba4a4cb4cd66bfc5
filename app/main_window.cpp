#include "app/main_window.h"

#include "app/AppSettings.h"
#include "app/texts.h"
#include "desktop/version_info.h"
#include "ui/Application.h"
#include "ui/Shell.h"

namespace autoreg {

namespace {

constexpr COLORREF kMaroon = RGB(128, 0, 0);

void InstructionFont(TFont& font) {
  font.SetName(kSongTi);
  font.SetHeight(16);
  font.SetColor(kMaroon);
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

TForm1::TForm1(TComponent* Owner) : TForm(Owner, L"TForm1") {
  Font().SetName(kSongTi);
  Font().SetHeight(12);
  Font().SetColor(TFont::SysColor(COLOR_WINDOWTEXT));
  SetText(app_texts::kProductTitle);
  SetClientSize(588, 360);

  lbl_1 = MakeLabel(this, this, 352, 324, app_texts::kOwnerNotice, false);

  btn_AutoReg = new TButton(this);
  btn_AutoReg->SetParent(this);
  btn_AutoReg->SetBounds(120, 208, 137, 89);
  btn_AutoReg->Font().SetHeight(19);
  btn_AutoReg->Font().SetBold(true);
  btn_AutoReg->SetText(app_texts::kUpdateButton);
  btn_AutoReg->SetTabOrder(0);
  btn_AutoReg->OnClick = [this](TObject* s) { btn_AutoRegClick(s); };

  btn_exit = new TButton(this);
  btn_exit->SetParent(this);
  btn_exit->SetBounds(320, 208, 137, 89);
  btn_exit->SetText(app_texts::kExitButton);
  btn_exit->SetTabOrder(1);
  btn_exit->OnClick = [this](TObject* s) { btn_exitClick(s); };

  grp_1 = new TGroupBox(this);
  grp_1->SetParent(this);
  grp_1->SetBounds(24, 16, 537, 169);
  grp_1->SetTabOrder(2);

  lbl_2 = MakeLabel(this, grp_1, 24, 20, app_texts::kStep1, true);
  lbl_3 = MakeLabel(this, grp_1, 24, 78, app_texts::kStep2, true);
  lbl_4 = MakeLabel(this, grp_1, 24, 110, app_texts::kStep3, true);
  lbl_5 = MakeLabel(this, grp_1, 49, 134, AppSettings().helpUrl, true);
  lbl_5->Font().SetUnderline(true);
  lbl_5->SetCursor(crHandPoint);
  lbl_5->OnClick = [this](TObject* s) { lbl_5Click(s); };
  lbl_6 = MakeLabel(this, grp_1, 49, 44, app_texts::kStep1More, true);

  OnShow = [this](TObject* s) { FormShow(s); };
}

void TForm1::FormShow(TObject* Sender) {
  SetText(std::string(app_texts::kProductTitle) + " V" + GetFileVersionString());
}

void TForm1::btn_exitClick(TObject* Sender) { Close(); }

void TForm1::lbl_5Click(TObject* Sender) {
  // Without the desktop's shell, the user gets the address to open as themselves.
  if (!ShellOpen(lbl_5->Text()) && Application)
    Application->MessageBox(app_texts::HelpNotOpened(lbl_5->Text()), Application->Title(),
                            MB_OK | MB_ICONINFORMATION);
}

}  // namespace autoreg
