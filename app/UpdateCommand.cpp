// The update command behind updateButton: who the taxpayer is, which registration file is
// theirs, fetch it from the provider, record the year, tell the user (Presenters.cpp).
#include "app/Presenters.h"
#include "app/main_window.h"

namespace autoreg {

void MainWindow::UpdateClick() {
  if (tool_) UpdateFromWindow(*tool_, [this] { Close(); });
}

}  // namespace autoreg
