#include "ui/font.h"

#include "common/wide.h"
#include "ui/scale.h"

namespace autoreg {

TFont::TFont()
    : name_(kSongTi),
      height_(12),
      color_(SysColor(COLOR_WINDOWTEXT)),
      dpi_(ScreenPixelsPerInch()) {}

void TFont::SetName(const std::string& name) {
  name_ = name;
  Changed();
}
void TFont::SetHeight(int pixels) {
  height_ = pixels;
  Changed();
}
void TFont::SetBold(bool on) {
  bold_ = on;
  Changed();
}
void TFont::SetUnderline(bool on) {
  underline_ = on;
  Changed();
}
void TFont::SetRendering(BYTE charSet, BYTE pitchAndFamily, BYTE quality) {
  charSet_ = charSet;
  pitchAndFamily_ = pitchAndFamily;
  quality_ = quality;
  Changed();
}
void TFont::SetColor(COLORREF color) {
  color_ = color;
  Changed();
}

void TFont::SetPixelsPerInch(int dpi) {
  if (dpi == dpi_) return;
  dpi_ = dpi;
  Changed();
}

void TFont::Assign(const TFont& other) {
  name_ = other.name_;
  height_ = other.height_;
  bold_ = other.bold_;
  underline_ = other.underline_;
  charSet_ = other.charSet_;
  pitchAndFamily_ = other.pitchAndFamily_;
  quality_ = other.quality_;
  color_ = other.color_;
  dpi_ = other.dpi_;
  Changed();
}

void TFont::Changed() {
  handle_.reset();
  if (OnChange) OnChange();
}

HFONT TFont::Handle() const {
  if (!handle_) {
    LOGFONTW lf{};
    // A negative height asks for the character height, not the cell height.
    lf.lfHeight = -ScaleToDpi(height_, dpi_);
    lf.lfWeight = bold_ ? FW_BOLD : FW_NORMAL;
    lf.lfUnderline = underline_ ? TRUE : FALSE;
    lf.lfCharSet = charSet_;
    lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
    lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    lf.lfQuality = quality_;
    lf.lfPitchAndFamily = pitchAndFamily_;
    const std::wstring face = Widen(name_);
    lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
    handle_.reset(CreateFontIndirectW(&lf));
  }
  return handle_.get();
}

COLORREF TFont::Resolve(COLORREF color) {
  return (color & kSysColorFlag) ? GetSysColor(static_cast<int>(color & ~kSysColorFlag)) : color;
}

COLORREF TFont::ResolvedColor() const { return Resolve(color_); }

}  // namespace autoreg
