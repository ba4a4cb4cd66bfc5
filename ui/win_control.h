// The base of every window the tool shows: one Win32 window per object, created with the
// object as its window data, so messages reach the object's WndProc. The static window
// procedure is the only way in from Win32, and it never lets a C++ exception out: whatever a
// handler raises goes to the application's failure display.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "common/screen.h"
#include "ui/component.h"
#include "ui/font.h"

namespace autoreg {

// What a click or a show runs; the handler knows its own control.
using TNotifyEvent = std::function<void()>;

struct TCreateParams {
  std::wstring className;
  std::wstring baseClass;  // a system class this one extends (L"BUTTON"), or empty
  UINT classStyle = CS_DBLCLKS;
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
  DWORD exStyle = 0;
  HWND parentWindow = nullptr;  // for a top-level window: its owner
};

class TWinControl : public TComponent {
 public:
  explicit TWinControl(TComponent* owner);
  ~TWinControl() override;

  // The window, made on first use (and so also its parent's).
  HWND Handle();
  bool HandleAllocated() const { return hwnd_ != nullptr; }
  static TWinControl* FromHandle(HWND hwnd);

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);
  const std::vector<TWinControl*>& Controls() const { return controls_; }

  // The DPI the window is shown at: the system's at first, then what Windows says when the
  // window moves to a monitor of another scale. A control has its parent's.
  int PixelsPerInch() const { return dpi_; }
  // Takes a new DPI: fonts made again for it, bounds scaled again, and the same for every
  // control inside. A top-level window places itself (see DpiChanged).
  void SetPixelsPerInch(int dpi);
  // Design pixels at this window's DPI.
  int ScaleToDpi(int designPixels) const;

  // Design pixels at 96 dpi, relative to the parent's client area.
  void SetBounds(int left, int top, int width, int height);
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

  const std::string& Text() const { return text_; }
  void SetText(const std::string& text);

  TFont& Font() { return font_; }
  const TFont& Font() const { return font_; }

  // The cursor over this control when the screen cursor is crDefault.
  void SetCursor(CursorShape cursor) { cursor_ = cursor; }
  CursorShape Cursor() const { return cursor_; }

  int TabOrder() const { return tabOrder_; }
  void SetTabOrder(int order) { tabOrder_ = order; }
  bool TabStop() const { return tabStop_; }
  void SetTabStop(bool on);
  bool CanFocus();
  void SetFocus();

  void SetVisible(bool on);
  bool Visible() const { return visible_; }

  TNotifyEvent OnClick;
  virtual void Click();

 protected:
  virtual void CreateParams(TCreateParams& params);
  // Runs once the window exists, before its children's windows are made.
  virtual void HandleCreated() {}
  // A top-level window's answer to WM_DPICHANGED, once it and its controls have taken the new
  // DPI: by default it takes the rectangle Windows suggests.
  virtual void DpiChanged(const RECT& suggested);
  virtual LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp);
  LRESULT DefaultHandler(UINT msg, WPARAM wp, LPARAM lp);
  // A notification (BN_CLICKED...) that the parent received for this control.
  virtual void CommandNotify(WORD /*code*/) {}
  virtual void FontChanged();
  virtual void TextChanged() {}
  // Fills rect of dc with what this control shows behind its children.
  virtual void PaintBackground(HDC dc, const RECT& rect);
  void UpdateBounds();

 private:
  void CreateHandle();
  void WindowDestroyed();
  static LRESULT CALLBACK StdWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  HWND hwnd_ = nullptr;
  WNDPROC baseProc_ = nullptr;
  TWinControl* parent_ = nullptr;
  std::vector<TWinControl*> controls_;
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  int dpi_;
  std::string text_;
  TFont font_;
  CursorShape cursor_ = crDefault;
  int tabOrder_ = -1;
  bool tabStop_ = false;
  bool visible_ = true;
};

// Where the window procedures hand a failure; the application object installs its display.
void HandleCallbackFailure(const std::exception* e);

}  // namespace autoreg
