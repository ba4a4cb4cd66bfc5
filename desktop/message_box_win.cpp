// The boxes go through the application object, so that they are owned by the application's
// window and modal for the whole program.
#include <windows.h>

#include "desktop/message_box.h"
#include "desktop/texts.h"
#include "ui/application.h"

namespace autoreg {

namespace {

struct BoxStyle {
  const char* caption;
  UINT flags;
};

BoxStyle StyleOf(MessageKind kind) {
  switch (kind) {
    case MessageKind::Question:
      return {desktop_texts::kQuestionCaption, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2};
    case MessageKind::Information:
      break;
  }
  return {desktop_texts::kInformationCaption, MB_OK | MB_ICONINFORMATION};
}

}  // namespace

int32_t ShowMessageBox(ApplicationWindow& app, const std::string& text, MessageKind kind) {
  const BoxStyle style = StyleOf(kind);
  return app.MessageBox(text, style.caption, style.flags | MB_TOPMOST);
}

}  // namespace autoreg
