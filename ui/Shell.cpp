#include "ui/Shell.h"

#include <shellapi.h>

#include "common/wide.h"

namespace autoreg {

void ShellOpen(HWND parent, const std::string& target) {
  ShellExecuteW(parent, nullptr, Widen(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace autoreg
