// Finding the tool's windows from outside its process and describing them.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "json.h"

namespace uidriver {

struct Criteria {
  HWND hwnd = nullptr;
  std::wstring cls;          // exact class name
  std::wstring title;        // exact caption
  std::wstring titlePrefix;  // caption starts with
  std::wstring exe;          // process image: full path, or just the file name
  bool visibleOnly = false;
};

std::wstring ClassOf(HWND h);
std::wstring TextOf(HWND h);
std::wstring ExeOf(HWND h);
bool Matches(HWND h, const Criteria& c);
std::vector<HWND> TopWindows(const Criteria& c);
std::vector<HWND> Descendants(HWND parent);

// Screen rectangle of the client area.
RECT ClientOnScreen(HWND h);
// Rectangle relative to the parent's client area (the screen for a top-level window).
RECT RectInParent(HWND h);

void Describe(Json& j, HWND h, bool detailed);

}  // namespace uidriver
