/*
 * Finds windows and reports their state. TopWindows and Descendants pass a pointer to a local
 * collector through the enumeration callbacks, and top-level windows are kept only if Matches
 * accepts them. Matches and Describe both draw on ClassOf, TextOf and ExeOf, which give an empty
 * string on failure. Windows belong to other processes and can vanish between two calls, so one
 * answer is a series of separate readings, not a snapshot.
 */
#include "winfind.h"

#include <psapi.h>

#include "common/scoped.h"

namespace uidriver {

std::wstring ClassOf(HWND h) {
  wchar_t buf[256];
  const int n = GetClassNameW(h, buf, 256);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring TextOf(HWND h) {
  // InternalGetWindowText reads the stored caption without sending a message, so a busy or
  // hung tool cannot stall the driver.
  wchar_t buf[4096];
  const int n = InternalGetWindowText(h, buf, 4096);
  return std::wstring(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

std::wstring ExeOf(HWND h) {
  DWORD pid = 0;
  GetWindowThreadProcessId(h, &pid);
  const autoreg::Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process) return {};
  HANDLE p = process.get();
  wchar_t buf[MAX_PATH * 2];
  // Goes in as the buffer size in characters and comes back as the path's length without the
  // terminator.
  DWORD n = MAX_PATH * 2;
  std::wstring out;
  if (QueryFullProcessImageNameW(p, 0, buf, &n)) out.assign(buf, n);
  return out;
}

static bool SameNoCase(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

// Every criterion that is set must hold, and an unset one accepts any window. Class and titles are
// compared with case, the program without. The program comes last because it means opening the
// window's process.
bool Matches(HWND h, const Criteria& c) {
  if (c.hwnd && h != c.hwnd) return false;
  if (c.visibleOnly && !IsWindowVisible(h)) return false;
  if (!c.cls.empty() && ClassOf(h) != c.cls) return false;
  if (!c.title.empty() && TextOf(h) != c.title) return false;
  if (!c.titlePrefix.empty() && TextOf(h).compare(0, c.titlePrefix.size(), c.titlePrefix) != 0)
    return false;
  if (!c.exe.empty()) {
    const std::wstring exe = ExeOf(h);
    // A criterion with a slash is compared with the full path, otherwise with the file name alone:
    // "tool.exe" matches C:\App\tool.exe.
    const bool path = c.exe.find_first_of(L"\\/") != std::wstring::npos;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
    // kept; an unreadable path stays empty and matches nothing.
    const std::wstring name = exe.substr(exe.find_last_of(L"\\/") + 1);
    if (!SameNoCase(path ? exe : name, c.exe)) return false;
  }
  return true;
}

namespace {
struct Collect {
  const Criteria* c;
  std::vector<HWND> out;
};
BOOL CALLBACK CollectTop(HWND h, LPARAM lp) {
  auto* col = reinterpret_cast<Collect*>(lp);
  if (Matches(h, *col->c)) col->out.push_back(h);
  return TRUE;
}
BOOL CALLBACK CollectAll(HWND h, LPARAM lp) {
  reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
  return TRUE;
}
}  // namespace

std::vector<HWND> TopWindows(const Criteria& c) {
  Collect col{&c, {}};
  EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&col));
  return col.out;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> out;
  // EnumChildWindows also visits the children of children, so the list covers all levels.
  EnumChildWindows(parent, CollectAll, reinterpret_cast<LPARAM>(&out));
  return out;
}

RECT ClientOnScreen(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  // The RECT is mapped as two points, and a null target means the screen. A 200 by 100 client area
  // whose origin is at (50, 80) becomes 50, 80, 250, 180.
  MapWindowPoints(h, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

RECT RectInParent(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  // GetParent returns the owner for a popup, so the style is tested first; a window without
  // WS_CHILD keeps its screen coordinates.
  HWND parent = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr;
  if (parent) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Adds its keys to an object the caller has already opened and must close, so callers can append
// keys of their own.
void Describe(Json& j, HWND h, bool detailed) {
  DWORD pid = 0;
  const DWORD tid = GetWindowThreadProcessId(h, &pid);
  RECT wr{};
  GetWindowRect(h, &wr);
  j.Hex("hwnd", reinterpret_cast<uintptr_t>(h))
      .Str("class", ClassOf(h))
      .Str("text", TextOf(h))
      .Int("id", GetDlgCtrlID(h))
      .Hex("style", static_cast<uint32_t>(GetWindowLongPtrW(h, GWL_STYLE)))
      .Hex("exstyle", static_cast<uint32_t>(GetWindowLongPtrW(h, GWL_EXSTYLE)))
      .Bool("visible", IsWindowVisible(h))
      .Bool("enabled", IsWindowEnabled(h))
      .Rect("rect", wr)
      .Rect("rect_in_parent", RectInParent(h))
      .Rect("client", ClientOnScreen(h));
  HWND parent = (GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr;
  j.Hex("parent", reinterpret_cast<uintptr_t>(parent));
  if (!detailed) return;
  HWND owner = GetWindow(h, GW_OWNER);
  j.Hex("owner", reinterpret_cast<uintptr_t>(owner))
      .Str("owner_class", owner ? ClassOf(owner) : L"")
      .Str("owner_text", owner ? TextOf(owner) : L"")
      .Bool("iconic", IsIconic(h))
      .Bool("zoomed", IsZoomed(h))
      .Int("pid", pid)
      .Int("tid", tid)
      .Str("exe", ExeOf(h));
  // Focus, active window and capture belong to a thread's input state, so they are asked of the
  // thread that created the window; if that fails, these keys are left out.
  GUITHREADINFO gi{};
  gi.cbSize = sizeof gi;
  if (GetGUIThreadInfo(tid, &gi)) {
    j.Hex("focus", reinterpret_cast<uintptr_t>(gi.hwndFocus))
        .Str("focus_class", gi.hwndFocus ? ClassOf(gi.hwndFocus) : L"")
        .Str("focus_text", gi.hwndFocus ? TextOf(gi.hwndFocus) : L"")
        .Hex("active", reinterpret_cast<uintptr_t>(gi.hwndActive))
        .Hex("capture", reinterpret_cast<uintptr_t>(gi.hwndCapture));
  }
  j.Hex("foreground", reinterpret_cast<uintptr_t>(GetForegroundWindow()));
}

}  // namespace uidriver
