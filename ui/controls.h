// The three kinds of control on the tool's window: push button, group box and label.
#pragma once

#include "ui/win_control.h"

namespace autoreg {

// The system push button, unthemed. Enter presses it when it has the focus, as Space does.
class TButton : public TWinControl {
 public:
  explicit TButton(TComponent* owner);

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void CommandNotify(WORD code) override;
};

// A container with an etched frame; with no caption the frame runs all round.
class TGroupBox : public TWinControl {
 public:
  explicit TGroupBox(TComponent* owner);

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void PaintBackground(HDC dc, const RECT& rect) override;
};

// Static text sized to itself: no wrapping, drawn over whatever its parent shows behind it.
// "&" is shown as it is (a help address may contain one). With a tab stop (the help link) it
// takes the focus, shows it with a dotted frame, and Enter or Space clicks it.
class TLabel : public TWinControl {
 public:
  explicit TLabel(TComponent* owner);

  // Sizes the label to its text in its font (lines split at line breaks).
  void AdjustBounds();

 protected:
  void CreateParams(TCreateParams& params) override;
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;
  void FontChanged() override;
  void TextChanged() override;

 private:
  void Paint(HDC dc);
  bool pressed_ = false;
};

}  // namespace autoreg
