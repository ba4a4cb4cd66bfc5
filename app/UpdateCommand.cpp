// The update command behind updateButton: who the taxpayer is, which registration file is
// theirs, fetch it from the provider, record the year, tell the user.
#include <windows.h>

#include "app/UpdateRun.h"
#include "app/main_window.h"
#include "app/texts.h"
#include "common/run_stop.h"
#include "common/scoped.h"
#include "desktop/WaitHint.h"
#include "desktop/busy_cursor.h"
#include "desktop/message_box.h"

namespace autoreg {
namespace {

// The banner's message pump can dispatch a press of the button that was already queued when
// a run began; that press must not start a second run inside the first.
bool updating = false;

}  // namespace

void MainWindow::UpdateClick(TObject* Sender) {
  if (updating) return;
  updating = true;
  const ScopeExit reset([] { updating = false; });

  TUpdateRun run(app_texts::log::kFromWindow);
  try {
    // Taken before the banner goes up, so that a banner that fails to come up still takes the
    // hourglass down with it. Always runs on the way out of a run, also while a failure
    // travels to the failure display, so the banner and the hourglass are gone before any box
    // appears. The busy count goes down only if it went up.
    bool waiting = false;
    const ScopeExit busySignsOff([&waiting] {
      HideWaitHint();
      if (waiting) AppBusyCursor->EndWait();
    });
    ShowWaitHint(app_texts::kBanner, true);
    AppBusyCursor->BeginWait();
    waiting = true;
    run.Update();
  } catch (const std::exception& e) {
    const auto* failed = dynamic_cast<const EUpdateFailed*>(&e);
    if (!failed || failed->Stage != UpdateStage::Cancelled) {
      run.Shown(e.what());
      throw;
    }
    // Ended by the user: closing goes on to close, Esc says what became of the files.
    run.Shown(app_texts::log::kCancelled);
    if (RunStop::Requested() == StopRequest::Close)
      Close();
    else
      ShowMessageBox(app_texts::kCancelled, MessageKind::Information);
    return;
  }
  // A close asked for after the new file was in place: the run finished, and now the window
  // closes as asked.
  if (RunStop::Requested() == StopRequest::Close) {
    run.Shown(app_texts::log::kClosedAfterSuccess);
    Close();
    return;
  }
  run.Shown(app_texts::kSuccess);
  ShowMessageBox(app_texts::kSuccess, MessageKind::Information);
}

}  // namespace autoreg
