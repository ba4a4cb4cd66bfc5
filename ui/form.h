// A top-level window of the tool: dialog frame (fixed size, caption with the system menu and
// the close button only), a client area of a given size, centred on the screen when shown,
// owned by the application's window. It moves the focus between its controls in their tab
// order and brings the focus back to where it was when it becomes active again.
#pragma once

#include <string>

#include "ui/win_control.h"

namespace autoreg {

class TForm : public TWinControl {
 public:
  // className: the window class, by which other programs find the window ("TForm1" for the
  // main window). The window is made later, on first use of Handle() (the application's
  // CreateForm asks for it once the whole object exists), so that a subclass's CreateParams
  // takes part.
  TForm(TComponent* owner, std::wstring className);

  // Design pixels at 96 dpi.
  void SetClientSize(int width, int height);
  // Shows the form with a ShowWindow command; the first time, centred. OnShow runs before
  // the window appears each time it goes from hidden to shown.
  void Show(int showCommand = SW_SHOWNORMAL);
  // Closing the main form ends the program; any other form is hidden.
  void Close();

  // Moves the focus to the next (or previous) control that takes it, in tab order.
  void SelectNext(bool forward);
  // Keys the form handles for its controls (Tab). True when the key was used.
  bool DialogKey(const MSG& msg);

  TNotifyEvent OnShow;

 protected:
  void CreateParams(TCreateParams& params) override;
  void HandleCreated() override;
  void DpiChanged(const RECT& suggested) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  void Centre();
  void ApplyClientSize();
  // The window's size for the client area at dpi.
  SIZE FrameSize(int dpi);
  void FocusFirst();
  void RestoreFocus();

  std::wstring className_;
  int clientWidth_ = 0, clientHeight_ = 0;
  bool shownOnce_ = false;
  HWND lastFocus_ = nullptr;
};

}  // namespace autoreg
