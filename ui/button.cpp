#include "ui/controls.h"

namespace autoreg {

TButton::TButton(TComponent* owner) : TWinControl(owner) { SetTabStop(true); }

void TButton::CreateParams(TCreateParams& params) {
  TWinControl::CreateParams(params);
  params.className = L"TButton";
  params.baseClass = L"BUTTON";
  params.style |= BS_PUSHBUTTON;
}

LRESULT TButton::WndProc(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_KEYDOWN && wp == VK_RETURN) {
    Click();
    return 0;
  }
  if (msg == WM_ERASEBKGND || msg == WM_PRINTCLIENT) return DefaultHandler(msg, wp, lp);
  return TWinControl::WndProc(msg, wp, lp);
}

void TButton::CommandNotify(WORD code) {
  if (code == BN_CLICKED) Click();
}

}  // namespace autoreg
