/*
 * Builds the main window in code: the constructor makes each control, gives it a parent and a
 * fixed position, and ties click and show events to member handlers. Showing the form adds the
 * version to the caption. The handlers are lambdas that hold the form's bare pointer, so the form
 * must outlive any event its controls can raise.
 */
#include "app/autoreg.h"

#include "app/AppSettings.h"
#include "app/ProductInfo.h"
#include "desktop/UJCommon.h"
#include "ui/Application.h"
#include "ui/Shell.h"

namespace autoreg {

TForm1* Form1 = nullptr;

namespace {

constexpr COLORREF kMaroon = RGB(128, 0, 0);

void InstructionFont(TFont& font) {
  font.SetName("宋体");
  font.SetHeight(16);
  font.SetColor(kMaroon);
}

TLabel* MakeLabel(TComponent* owner, TWinControl* parent, int left, int top, const std::string& text,
                  bool instruction) {
  auto* label = new TLabel(owner);
  label->SetParent(parent);
  if (instruction) InstructionFont(label->Font());
  label->SetBounds(left, top, 0, 0);
  label->SetText(text);
  return label;
}

}  // namespace

TForm1::TForm1(TComponent* Owner) : TForm(Owner, L"TForm1") {
  Font().SetName("宋体");
  Font().SetHeight(12);
  Font().SetColor(TFont::SysColor(COLOR_WINDOWTEXT));
  SetText(kProductTitle);
  SetClientSize(588, 360);

  lbl_1 = MakeLabel(this, this, 352, 324, kOwnerNotice, false);

  btn_AutoReg = new TButton(this);
  btn_AutoReg->SetParent(this);
  btn_AutoReg->SetBounds(120, 208, 137, 89);
  btn_AutoReg->Font().SetHeight(19);
  btn_AutoReg->Font().SetBold(true);
  btn_AutoReg->SetText("更新注册文件");
  btn_AutoReg->SetTabOrder(0);
  btn_AutoReg->OnClick = [this](TObject* s) { btn_AutoRegClick(s); };

  btn_exit = new TButton(this);
  btn_exit->SetParent(this);
  btn_exit->SetBounds(320, 208, 137, 89);
  btn_exit->SetText("退出");
  btn_exit->SetTabOrder(1);
  btn_exit->OnClick = [this](TObject* s) { btn_exitClick(s); };

  grp_1 = new TGroupBox(this);
  grp_1->SetParent(this);
  grp_1->SetBounds(24, 16, 537, 169);
  grp_1->SetTabOrder(2);

  lbl_2 = MakeLabel(this, grp_1, 24, 20, "1、该软件只限更新远程抄报注册文件使用，点击【更新注册文件】\r\n", true);
  lbl_3 = MakeLabel(this, grp_1, 24, 78, "2、运行该软件时请确保网络畅通且关闭网络防火墙;", true);
  lbl_4 = MakeLabel(this, grp_1, 24, 110, "3、若注册文件更新不成功，请点击下面链接，查看手动更新方法：", true);
  // The label is the only place here that keeps the address: lbl_5Click reads it back, so altering
  // this text alters what opens.
  lbl_5 = MakeLabel(this, grp_1, 49, 134, AppSettings().helpUrl, true);
  lbl_5->Font().SetUnderline(true);
  lbl_5->SetCursor(crHandPoint);
  lbl_5->OnClick = [this](TObject* s) { lbl_5Click(s); };
  // Continues the sentence of lbl_2: top 44 puts it between lbl_2 at 20 and lbl_3 at 78, although
  // it is created last.
  lbl_6 = MakeLabel(this, grp_1, 49, 44, "即可自动更新远程抄报注册文件;", true);

  OnShow = [this](TObject* s) { FormShow(s); };
}

// Rebuilds the caption from the constant instead of appending to it, so showing the form again
// cannot add the version twice.
void TForm1::FormShow(TObject* Sender) { SetText(std::string(kProductTitle) + " V" + GetFileVersionString()); }

void TForm1::btn_exitClick(TObject* Sender) { Close(); }

void TForm1::lbl_5Click(TObject* Sender) { ShellOpen(Application ? Application->Handle() : nullptr, lbl_5->Text()); }

}  // namespace autoreg
