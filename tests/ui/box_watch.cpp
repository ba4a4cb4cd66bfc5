#include "box_watch.h"

#include "ui/application.h"

namespace autoreg::test {
namespace {

struct FindBox {
  HWND found = nullptr;
};

// Returning FALSE ends the enumeration at the first match. A dialog that is not yet visible is
// passed over and left for the next poll.
BOOL CALLBACK FindBoxProc(HWND h, LPARAM lp) {
  wchar_t cls[64];
  GetClassNameW(h, cls, 64);
  if (wcscmp(cls, L"#32770") == 0 && IsWindowVisible(h)) {
    reinterpret_cast<FindBox*>(lp)->found = h;
    return FALSE;
  }
  return TRUE;
}

// InternalGetWindowText reads the stored text without sending a message, so it does not wait for
// the window's thread. Text beyond 2047 characters is cut.
std::wstring Text(HWND h) {
  wchar_t buf[2048];
  const int n = InternalGetWindowText(h, buf, 2048);
  return std::wstring(buf, n > 0 ? n : 0);
}

// Static texts are joined in enumeration order; an icon control gives its handle instead of text,
// and hidden buttons are left out.
BOOL CALLBACK ReadChild(HWND c, LPARAM lp) {
  auto* seen = reinterpret_cast<BoxSeen*>(lp);
  wchar_t cls[64];
  GetClassNameW(c, cls, 64);
  const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
  if (_wcsicmp(cls, L"Static") == 0) {
    if ((style & SS_TYPEMASK) == SS_ICON)
      seen->icon = reinterpret_cast<HICON>(SendMessageW(c, STM_GETICON, 0, 0));
    else
      seen->text += Text(c);
  } else if (_wcsicmp(cls, L"Button") == 0 && IsWindowVisible(c)) {
    seen->buttons.push_back({GetDlgCtrlID(c), Text(c), (style & 0xF) == BS_DEFPUSHBUTTON});
  }
  return TRUE;
}

// The hook procedure receives no context pointer but runs on the hooked thread, so thread-local
// variables connect it to the counter. They hold one counter per thread at a time.
thread_local HHOOK cbtHook = nullptr;
thread_local int boxesCreated = 0;

LRESULT CALLBACK CbtProc(int code, WPARAM wp, LPARAM lp) {
  if (code == HCBT_CREATEWND) {
    auto* cbt = reinterpret_cast<CBT_CREATEWNDW*>(lp);
    // An atom arrives as a small integer in the pointer, so it must be told apart before wcscmp
    // reads through it.
    const LPCWSTR cls = cbt->lpcs->lpszClass;
    // The dialog class is the atom 0x8002 or its name.
    if (IS_INTRESOURCE(cls) ? reinterpret_cast<ULONG_PTR>(cls) == 0x8002
                            : wcscmp(cls, L"#32770") == 0)
      ++boxesCreated;
  } else if (code == HCBT_ACTIVATE) {
    // A box that should not be there is counted and sent away, so the test ends either way.
    wchar_t cls[64];
    GetClassNameW(reinterpret_cast<HWND>(wp), cls, 64);
    // Posted, not sent, so that the activation finishes before the box handles the answer.
    if (wcscmp(cls, L"#32770") == 0) PostMessageW(reinterpret_cast<HWND>(wp), WM_COMMAND, IDOK, 0);
  }
  return CallNextHookEx(cbtHook, code, wp, lp);
}

}  // namespace

BoxWatcher::BoxWatcher(DWORD uiThread, Answer answer, HWND watchedWindow, DWORD timeoutMs) {
  thread_ = std::thread([this, uiThread, answer, watchedWindow, timeoutMs] {
    // One deadline covers both waits below: a box that appears after 14 of 15 seconds leaves one
    // second for its focus to settle.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    HWND box = nullptr;
    while (!box && GetTickCount64() < deadline) {
      FindBox fb;
      EnumThreadWindows(uiThread, FindBoxProc, reinterpret_cast<LPARAM>(&fb));
      box = fb.found;
      if (!box) Sleep(20);
    }
    if (!box) return;
    // The buttons exist once the box is shown; its focus settles on the default button.
    GUITHREADINFO gi{};
    gi.cbSize = sizeof gi;
    while (GetTickCount64() < deadline) {
      if (GetGUIThreadInfo(uiThread, &gi) && gi.hwndFocus && IsChild(box, gi.hwndFocus)) break;
      Sleep(20);
    }
    // All of this is read before the answer is posted, because closing the box destroys its
    // controls.
    seen_.seen = true;
    seen_.box = box;
    seen_.caption = Text(box);
    seen_.owner = GetWindow(box, GW_OWNER);
    seen_.topmost = (GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    seen_.focusId = gi.hwndFocus ? GetDlgCtrlID(gi.hwndFocus) : 0;
    if (watchedWindow) seen_.watchedWindowEnabled = IsWindowEnabled(watchedWindow);
    EnumChildWindows(box, ReadChild, reinterpret_cast<LPARAM>(&seen_));
    switch (answer) {
      case Answer::PressOk:
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        break;
      case Answer::PressYes:
        PostMessageW(box, WM_COMMAND, IDYES, 0);
        break;
      case Answer::PressNo:
        PostMessageW(box, WM_COMMAND, IDNO, 0);
        break;
      case Answer::PressEnter:
        // As a key press reaches it: to the focused control, through the box's own loop.
        PostMessageW(gi.hwndFocus, WM_KEYDOWN, VK_RETURN, 1);
        // Bits 30 and 31 mark a key that was down and is now released; the low 1 is the repeat
        // count.
        PostMessageW(gi.hwndFocus, WM_KEYUP, VK_RETURN, 0xC0000001);
        break;
    }
  });
}

// Destroying a joinable std::thread would terminate the program, and the thread writes to this
// object's members.
BoxWatcher::~BoxWatcher() { Result(); }

const BoxSeen& BoxWatcher::Result() {
  if (!joined_) {
    thread_.join();
    joined_ = true;
  }
  return seen_;
}

BoxCounter::BoxCounter() {
  boxesCreated = 0;
  cbtHook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

BoxCounter::~BoxCounter() {
  UnhookWindowsHookEx(cbtHook);
  cbtHook = nullptr;
}

int BoxCounter::Count() const { return boxesCreated; }

bool PumpUntil(ApplicationWindow& app, const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  while (!done()) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    const ULONGLONG left = deadline - now;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left < 50 ? left : 50),
                              QS_ALLINPUT);
    app.ProcessMessages();
  }
  return true;
}

// Wine by default maps Z: to the host's root, so an absolute path needs only the prefix and turned
// slashes.
std::string WinPath(const std::string& hostPath) {
  std::string out = "Z:" + hostPath;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

}  // namespace autoreg::test
