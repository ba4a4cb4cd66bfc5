#include "app/desktop_signs.h"

#include "desktop/busy_cursor.h"
#include "desktop/message_box.h"
#include "desktop/version_info.h"
#include "desktop/wait_hint.h"

namespace autoreg {

std::string ToolVersion() { return GetFileVersionString(); }

void ShowNotice(ApplicationWindow& app, const std::string& text) {
  ShowMessageBox(app, text, MessageKind::Information);
}

BusySigns::BusySigns(ApplicationWindow& app, const std::string& banner, BusyCursor& cursor)
    : app_(app), cursor_(cursor) {
  try {
    ShowWaitHint(app, banner, true);
    cursor_.BeginWait();
  } catch (...) {
    HideWaitHint(app);
    throw;
  }
}

BusySigns::~BusySigns() {
  HideWaitHint(app_);
  cursor_.EndWait();
}

}  // namespace autoreg
