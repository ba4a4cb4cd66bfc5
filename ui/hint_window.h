// A hint window: a borderless-looking pop-up with a one-pixel raised edge that shows a line of
// text near something. It is a tool window (no task-bar button), saves the screen under it,
// casts a shadow, lets mouse clicks through to the window beneath and never takes
// activation or the focus.
#pragma once

#include <windows.h>

#include <string>

#include "ui/hint_bounds.h"
#include "ui/win_control.h"

namespace autoreg {

class THintWindow : public TWinControl {
 public:
  explicit THintWindow(TComponent* owner);

  // Shows the hint with text at rect (screen pixels): 4 pixels taller than asked, moved into
  // the virtual desktop, in front of the program's windows, without activating it.
  void ActivateHint(const Rect& rect, const std::string& text);

  // The background: an RGB value or a TFont::SysColor.
  void SetColor(COLORREF color) { color_ = color; }
  COLORREF Color() const { return color_; }
  // With a clear brush the text is drawn without filling a background behind it.
  void SetBrushClear(bool clear) { brushClear_ = clear; }

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void PaintBackground(HDC dc, const RECT& rect) override;
  // Draws the window's text; dc has the font, text colour and brush selected.
  virtual void Paint(HDC dc);

 private:
  void PaintFrame();
  COLORREF color_;
  bool brushClear_ = false;
};

// The box round all monitors.
Rect VirtualDesktop();

}  // namespace autoreg
