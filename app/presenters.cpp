#include "app/presenters.h"

#include <windows.h>

#include "app/adapters.h"
#include "app/run_log.h"
#include "app/texts.h"
#include "app/update/taxpayer_box.h"
#include "common/errors.h"
#include "common/scoped.h"
#include "common/text.h"
#include "desktop/run_stop.h"
#include "ui/application.h"

namespace autoreg {
namespace {

// The banner's message pump can dispatch a press of the button that was already queued when
// a run began; that press must not start a second run inside the first.
bool updating = false;

}  // namespace

void UpdateFromWindow(ApplicationWindow& app, const ToolServices& tool,
                      const std::function<void()>& close) {
  if (updating) return;
  updating = true;
  const ScopeExit reset([] { updating = false; });

  std::string failure;
  {
    RunLog log(app_texts::log::kFromWindow);
    UpdateRun run(tool.Run(), log.Record());
    UpdateOutcome outcome;
    try {
      // Down on the way out of the block, so the banner and the hourglass are gone before any
      // box appears.
      const BusySigns busy(app, std::string(app_texts::kBanner) + app_texts::kBannerCancelHint,
                           tool.Cursor());
      outcome = run.Update();
    } catch (const std::exception& e) {
      // The banner could not come up; nothing ran.
      outcome = FailedOutcome(Failure(Stage::Transfer, e.what()));
    }
    if (outcome.StoppedAt(Stage::Cancelled)) {
      // Ended by the user: closing goes on to close, Esc says what became of the files.
      log.Shown(app_texts::log::kCancelled);
      if (RunStop::Requested() == StopRequest::Close)
        close();
      else
        ShowNotice(app,
                   TaxpayerBoxText(FailedOutcome(Failure(Stage::Cancelled, app_texts::kCancelled)),
                                   tool.Run().options.helpPhone, log.Record()));
      return;
    }
    if (outcome.Succeeded()) {
      // A close asked for after the new file was in place: the run finished, and now the
      // window closes as asked.
      if (RunStop::Requested() == StopRequest::Close) {
        log.Shown(app_texts::log::kClosedAfterSuccess);
        close();
        return;
      }
      log.Shown(app_texts::kSuccess);
      ShowNotice(app, app_texts::kSuccess);
      return;
    }
    failure = TaxpayerBoxText(outcome, tool.Run().options.helpPhone, log.Record());
    log.Shown(failure);
  }
  // After the record is in the log, as a failure has always been.
  app.ShowFailure(failure);
}

}  // namespace autoreg
