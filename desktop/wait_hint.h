// The busy banner: a pop-up near the middle of the screen with a one-line waiting text, shown
// while the update blocks the window. Windows only.
#pragma once

#include <string>

#include "desktop/wait_hint_geometry.h"
#include "ui/hint_window.h"

namespace autoreg {

// Bold blue 9-point "宋体" on the highlighted-text colour, drawn 10 pixels in from the left
// and the top, wrapped between words and clipped to the window.
class WaitHintWindow : public THintWindow {
 public:
  explicit WaitHintWindow(TComponent* owner);
  ~WaitHintWindow() override;

  // Shows text, centred on the primary screen or in the corner of its work area, sized for
  // the banner's DPI.
  void Place(const std::string& text, bool centred);

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint(HDC dc) override;
  // At a new DPI the banner is sized and placed again as when it was shown.
  void DpiChanged(const RECT& suggested) override;

 private:
  bool centred_ = true;
};

// The one banner, or none.
extern WaitHintWindow* WaitHint;

// Shows the banner (made on demand, owned by the application object; an existing one is
// reused) with text, centred on the primary screen or in the corner of its work area, and
// the hourglass. Messages already waiting are dispatched first, and the banner is painted
// before this returns, because the caller is about to block the thread.
void ShowWaitHint(const std::string& text, bool centred);

// The default cursor, whatever the busy count; the banner, if any, destroyed.
void HideWaitHint();

}  // namespace autoreg
