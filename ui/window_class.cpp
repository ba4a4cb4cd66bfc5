#include "ui/window_class.h"

#include "common/errors.h"

namespace autoreg {

void RegisterWindowClassOnce(WNDCLASSEXW wanted) {
  wanted.cbSize = sizeof wanted;
  wanted.hInstance = GetModuleHandleW(nullptr);
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(wanted.hInstance, wanted.lpszClassName, &existing)) return;
  if (!RegisterClassExW(&wanted)) throw Exception("cannot register a window class");
}

}  // namespace autoreg
