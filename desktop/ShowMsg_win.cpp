// ShowMsg: the tool's two message box kinds, through the application object so that the box
// is owned by the application's window and modal for the whole program.
#include <windows.h>

#include "common/wide.h"
#include "desktop/UJCommon.h"
#include "desktop/texts.h"
#include "ui/Application.h"

namespace autoreg {

int32_t ShowMsg(const std::string& text, int32_t kind) {
  const char* caption;
  UINT flags;
  switch (kind) {
    case 0:
      caption = desktop_texts::kInformationCaption;
      flags = MB_OK | MB_ICONINFORMATION | MB_TOPMOST;
      break;
    case 1:
      caption = desktop_texts::kQuestionCaption;
      flags = MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST;
      break;
    default:
      return -1;
  }
  if (Application) return Application->MessageBox(text, caption, flags);
  return MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(), flags);
}

}  // namespace autoreg
