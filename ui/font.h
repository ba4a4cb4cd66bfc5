// A font as the window layer describes it: face, character height in pixels at 96 dpi,
// style and colour. The GDI font is made for the DPI of the window that uses it, on first use,
// and remade after a change (of the DPI too).
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "common/scoped.h"

namespace autoreg {

// The face of the tool's own windows and of the busy banner.
inline constexpr const char* kSongTi = "宋体";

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
  // How the face is matched: character set, pitch and family, and quality (LOGFONT's values).
  void SetRendering(BYTE charSet, BYTE pitchAndFamily, BYTE quality);
  BYTE CharSet() const { return charSet_; }
  BYTE PitchAndFamily() const { return pitchAndFamily_; }
  BYTE Quality() const { return quality_; }
  // Either an RGB value or a system colour (GetSysColor index with kSysColorFlag set).
  void SetColor(COLORREF color);
  // The DPI the GDI font is made for; the owning window's.
  int PixelsPerInch() const { return dpi_; }
  void SetPixelsPerInch(int dpi);
  void Assign(const TFont& other);

  HFONT Handle() const;
  COLORREF ResolvedColor() const;

  // Called after every change; the control that owns the font re-applies it.
  std::function<void()> OnChange;

  static constexpr COLORREF kSysColorFlag = 0x80000000;
  static constexpr COLORREF SysColor(int index) {
    return kSysColorFlag | static_cast<COLORREF>(index);
  }
  // The RGB value of a colour given either way.
  static COLORREF Resolve(COLORREF color);

 private:
  void Changed();

  std::string name_;
  int height_;
  bool bold_ = false;
  bool underline_ = false;
  BYTE charSet_ = DEFAULT_CHARSET;
  BYTE pitchAndFamily_ = DEFAULT_PITCH;
  BYTE quality_ = DEFAULT_QUALITY;
  COLORREF color_;
  int dpi_;
  mutable GdiObject<HFONT> handle_;
};

}  // namespace autoreg
