// A font as the window layer describes it: face, character height in pixels at 96 dpi,
// style and colour. The GDI font is made on first use and remade after a change.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "common/scoped.h"

namespace autoreg {

class TFont {
 public:
  TFont();

  const std::string& Name() const { return name_; }
  int Height() const { return height_; }
  bool Bold() const { return bold_; }
  bool Underline() const { return underline_; }
  COLORREF Color() const { return color_; }

  void SetName(const std::string& name);
  void SetHeight(int pixels);
  void SetBold(bool on);
  void SetUnderline(bool on);
  // Either an RGB value or a system colour (GetSysColor index with kSysColorFlag set).
  void SetColor(COLORREF color);
  void Assign(const TFont& other);

  HFONT Handle() const;
  COLORREF ResolvedColor() const;

  // Called after every change; the control that owns the font re-applies it.
  std::function<void()> OnChange;

  static constexpr COLORREF kSysColorFlag = 0x80000000;
  static constexpr COLORREF SysColor(int index) { return kSysColorFlag | static_cast<COLORREF>(index); }

 private:
  void Changed();

  std::string name_;
  int height_;
  bool bold_ = false;
  bool underline_ = false;
  COLORREF color_;
  mutable GdiObject<HFONT> handle_;
};

}  // namespace autoreg
