#include "ui/font.h"

#include <string>

#include "common/wide.h"
#include "ui/scale.h"

namespace autoreg {

HFONT MakeSongTiFont(int height, int dpi, bool bold, bool underline) {
  LOGFONTW lf{};
  // A negative height asks for the character height, not the cell height.
  lf.lfHeight = -ScaleToDpi(height, dpi);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfUnderline = underline ? TRUE : FALSE;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OUT_DEFAULT_PRECIS;
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = DEFAULT_PITCH;
  const std::wstring face = Widen(kSongTi);
  lstrcpynW(lf.lfFaceName, face.c_str(), LF_FACESIZE);
  return CreateFontIndirectW(&lf);
}

}  // namespace autoreg
