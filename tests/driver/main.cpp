// uidriver: reads what the tool shows and acts on it as a person would, from its own process
// under the same Wine prefix and display. One command per run; the answer is JSON on stdout;
// exit code 0 on success, 2 when a wait ran out, 1 on a usage or other error. Every wait has
// a deadline (--timeout, milliseconds, default 10000).
//
//   list-windows   [criteria]                  top-level windows that match
//   wait-window    [criteria]                  waits for a match, describes it in full
//   wait-gone      --hwnd H                    waits until the window no longer exists
//   window-info    [criteria]                  the first match, in full (focus, owner, exe...)
//   children       [criteria]                  every descendant of the first match
//   click          --hwnd H [--x X --y Y]      pointer click (default: the control's centre);
//                  [--mode mouse|post]         post: BM_CLICK posted to the control
//   raise          --hwnd H                    brings H's top window to the front and waits
//                                              until it is the foreground and nothing covers it
//   key            --keys a,b,...  [--hwnd H]  presses keys together (e.g. alt,f4), to the
//                                              front window (H brought to the front first)
//   close          --hwnd H [--mode syscommand|mouse|altf4]
//   msgbox         [criteria]                  waits for a message box (#32770): caption,
//                                              text, icon, buttons, owner, topmost
//   press          --hwnd BOX --button ID|TEXT [--mode post|mouse]
//   cursor         [--x X --y Y]               the global cursor (moves the pointer first
//                                              when a point is given)
//   text-extent    --face F --height PX [--bold] --text T [-- T2 T3 ...]
//   pixels         --hwnd H                    colour counts of the window's client area
//   run            --show N [--] PROGRAM ARGS  starts PROGRAM with that show command, waits,
//                                              and exits with its exit code
//   kill           --exe PATH                  ends every process running that image
//   record-args    FILE ARGS...                writes ARGS to FILE as JSON (a stand-in for a
//                                              program the shell starts)
//   dpi                                        the screen's DPI (LOGPIXELSY), as a program
//                                              started now sees it
//   modules        --hwnd H                    the modules loaded in the process of window H
//
// The driver is DPI aware itself, so that it reads and clicks in screen pixels whatever the
// tool declares: an unaware reader would be handed coordinates scaled down to 96 DPI.
//
// criteria: --hwnd H, --class C, --title T, --title-prefix T, --exe NAME-OR-PATH, --visible
#include <windows.h>
// psapi.h needs windows.h first.
#include <fcntl.h>
#include <io.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/scoped.h"
#include "input.h"
#include "json.h"
#include "screen.h"
#include "winfind.h"

using namespace uidriver;

namespace {

struct Args {
  std::wstring command;
  std::map<std::wstring, std::wstring> opts;
  std::vector<std::wstring> rest;
  bool Has(const wchar_t* k) const { return opts.count(k) != 0; }
  std::wstring Get(const wchar_t* k, const std::wstring& def = L"") const {
    auto it = opts.find(k);
    return it == opts.end() ? def : it->second;
  }
  long long Num(const wchar_t* k, long long def) const {
    auto it = opts.find(k);
    return it == opts.end() ? def : std::wcstoll(it->second.c_str(), nullptr, 0);
  }
};

const wchar_t* kFlags[] = {L"--visible", L"--bold"};

Args Parse(int argc, wchar_t** argv) {
  Args a;
  if (argc > 1) a.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    std::wstring s = argv[i];
    if (s == L"--") {
      for (++i; i < argc; ++i) a.rest.push_back(argv[i]);
      break;
    }
    if (s.rfind(L"--", 0) == 0) {
      bool flag = false;
      for (auto f : kFlags) flag |= s == f;
      if (flag || i + 1 >= argc)
        a.opts[s] = L"1";
      else
        a.opts[s] = argv[++i];
    } else {
      a.rest.push_back(s);
    }
  }
  return a;
}

Criteria CriteriaOf(const Args& a) {
  Criteria c;
  c.hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(a.Num(L"--hwnd", 0)));
  c.cls = a.Get(L"--class");
  c.title = a.Get(L"--title");
  c.titlePrefix = a.Get(L"--title-prefix");
  c.exe = a.Get(L"--exe");
  c.visibleOnly = a.Has(L"--visible");
  return c;
}

int Fail(const std::string& message, int code = 1) {
  Json j;
  j.Begin().Str("error", message).End().Print();
  return code;
}

// Polls until found() gives a window or the deadline passes.
template <typename F>
HWND WaitFor(DWORD timeoutMs, F found) {
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    if (HWND h = found()) return h;
    if (GetTickCount64() >= deadline) return nullptr;
    Sleep(50);
  }
}

HWND FirstTop(const Criteria& c) {
  if (c.hwnd) return (IsWindow(c.hwnd) && Matches(c.hwnd, c)) ? c.hwnd : nullptr;
  auto all = TopWindows(c);
  return all.empty() ? nullptr : all.front();
}

POINT Centre(HWND h) {
  RECT r = ClientOnScreen(h);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Clicks a point of a window only when that window is really the one under it.
int MouseClick(HWND target, POINT pt) {
  HWND under = WindowFromPoint(pt);
  if (under != target) {
    Json j;
    j.Begin()
        .Str("error", "another window is under the point")
        .Hex("under", reinterpret_cast<uintptr_t>(under));
    j.Str("under_class", under ? ClassOf(under) : L"").End().Print();
    return 1;
  }
  ClickAt(pt);
  Json j;
  j.Begin().Bool("clicked", true).Int("x", pt.x).Int("y", pt.y).End().Print();
  return 0;
}

void DescribeBox(Json& j, HWND box) {
  Describe(j, box, true);
  HWND iconStatic = nullptr;
  std::wstring text;
  j.BeginArray("buttons");
  for (HWND c : Descendants(box)) {
    const std::wstring cls = ClassOf(c);
    const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
    if (_wcsicmp(cls.c_str(), L"Static") == 0) {
      if ((style & SS_TYPEMASK) == SS_ICON)
        iconStatic = c;
      else if (IsWindowVisible(c))
        text += TextOf(c);
    } else if (_wcsicmp(cls.c_str(), L"Button") == 0 && IsWindowVisible(c)) {
      j.BeginObject()
          .Int("id", GetDlgCtrlID(c))
          .Str("text", TextOf(c))
          .Bool("default", (style & 0xF) == BS_DEFPUSHBUTTON)
          .Hex("hwnd", reinterpret_cast<uintptr_t>(c))
          .End();
    }
  }
  j.EndArray();
  j.Str("message", text);
  j.Bool("topmost", (GetWindowLongPtrW(box, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0);
  if (iconStatic && IsWindowVisible(iconStatic)) {
    long long distance = 0;
    j.Str("icon", ClassifyIcon(ClientOnScreen(iconStatic), &distance))
        .Int("icon_distance", distance);
  } else {
    j.Str("icon", "none");
  }
}

HWND FindButton(HWND box, const std::wstring& which) {
  wchar_t* end = nullptr;
  const long id = std::wcstol(which.c_str(), &end, 0);
  const bool numeric = end && *end == 0 && !which.empty();
  for (HWND c : Descendants(box)) {
    if (_wcsicmp(ClassOf(c).c_str(), L"Button") != 0) continue;
    if (numeric ? GetDlgCtrlID(c) == id : TextOf(c) == which) return c;
  }
  return nullptr;
}

// The point of the caption bar's close button, found by asking the window what lies where.
bool FindCloseButton(HWND h, POINT* out) {
  RECT r;
  GetWindowRect(h, &r);
  RECT client = ClientOnScreen(h);
  for (int y = r.top + 1; y < client.top; ++y) {
    for (int x = r.right - 2; x > r.left; --x) {
      LRESULT hit = 0;
      if (!SendMessageTimeoutW(h, WM_NCHITTEST, 0, MAKELPARAM(x, y), SMTO_ABORTIFHUNG, 2000,
                               reinterpret_cast<PDWORD_PTR>(&hit)))
        return false;
      if (hit == HTCLOSE) {
        // Aim at the middle of the button: walk on while it still answers HTCLOSE.
        int x2 = x;
        LRESULT h2 = HTCLOSE;
        while (h2 == HTCLOSE && x2 > r.left) {
          --x2;
          SendMessageTimeoutW(h, WM_NCHITTEST, 0, MAKELPARAM(x2, y), SMTO_ABORTIFHUNG, 2000,
                              reinterpret_cast<PDWORD_PTR>(&h2));
        }
        out->x = (x + x2) / 2;
        out->y = y + 4 < client.top ? y + 4 : y;
        return true;
      }
    }
  }
  return false;
}

// The visible top-level windows above root (in z order) that overlap it: what a click on it
// could land on instead. Windows it owns (its message boxes) count too.
std::vector<HWND> CoveringWindows(HWND root) {
  std::vector<HWND> out;
  RECT mine{};
  GetWindowRect(root, &mine);
  for (HWND w = GetTopWindow(nullptr); w && w != root; w = GetWindow(w, GW_HWNDNEXT)) {
    RECT r{}, both{};
    if (IsWindowVisible(w) && GetWindowRect(w, &r) && IntersectRect(&both, &r, &mine))
      out.push_back(w);
  }
  return out;
}

std::wstring QuoteArg(const std::wstring& s) {
  if (!s.empty() && s.find_first_of(L" \t\"") == std::wstring::npos) return s;
  std::wstring out = L"\"";
  for (wchar_t c : s) {
    if (c == L'"') out += L'\\';
    out += c;
  }
  return out + L"\"";
}

int CmdListWindows(const Args& /*a*/, const Criteria& crit, DWORD /*timeout*/) {
  Json j;
  j.Begin().BeginArray("windows");
  for (HWND h : TopWindows(crit)) {
    j.BeginObject();
    Describe(j, h, false);
    j.Str("exe", ExeOf(h)).End();
  }
  j.EndArray().End().Print();
  return 0;
}

int CmdDescribeWindow(const Args& a, const Criteria& crit, DWORD timeout) {
  HWND h = a.command == L"wait-window" ? WaitFor(timeout, [&] { return FirstTop(crit); })
                                       : FirstTop(crit);
  if (!h && crit.hwnd && IsWindow(crit.hwnd) && a.command != L"wait-window")
    h = crit.hwnd;  // a child window
  if (!h)
    return Fail(a.command == L"wait-window" ? "timeout" : "no such window",
                a.command == L"wait-window" ? 2 : 1);
  Json j;
  j.Begin();
  if (a.command == L"children") {
    j.Hex("hwnd", reinterpret_cast<uintptr_t>(h)).BeginArray("children");
    for (HWND c : Descendants(h)) {
      j.BeginObject();
      Describe(j, c, false);
      j.Hex("parent", reinterpret_cast<uintptr_t>(GetParent(c))).End();
    }
    j.EndArray();
  } else {
    Describe(j, h, true);
  }
  j.End().Print();
  return 0;
}

int CmdWaitGone(const Args& /*a*/, const Criteria& crit, DWORD timeout) {
  if (!crit.hwnd) return Fail("--hwnd is required");
  const HWND gone =
      WaitFor(timeout, [&]() -> HWND { return IsWindow(crit.hwnd) ? nullptr : HWND(1); });
  if (!gone) return Fail("timeout", 2);
  Json j;
  j.Begin().Bool("gone", true).End().Print();
  return 0;
}

int CmdClick(const Args& a, const Criteria& crit, DWORD /*timeout*/) {
  if (!crit.hwnd || !IsWindow(crit.hwnd)) return Fail("--hwnd of an existing window is required");
  if (a.Get(L"--mode", L"mouse") == L"post") {
    PostMessageW(crit.hwnd, BM_CLICK, 0, 0);
    Json j;
    j.Begin().Bool("posted", true).End().Print();
    return 0;
  }
  POINT pt = Centre(crit.hwnd);
  if (a.Has(L"--x")) {
    RECT c = ClientOnScreen(crit.hwnd);
    pt = POINT{c.left + static_cast<LONG>(a.Num(L"--x", 0)),
               c.top + static_cast<LONG>(a.Num(L"--y", 0))};
  }
  return MouseClick(crit.hwnd, pt);
}

int CmdKey(const Args& a, const Criteria& crit, DWORD /*timeout*/) {
  std::vector<WORD> keys;
  std::wstring list = a.Get(L"--keys");
  size_t pos = 0;
  while (pos <= list.size()) {
    size_t comma = list.find(L',', pos);
    if (comma == std::wstring::npos) comma = list.size();
    if (comma > pos) keys.push_back(KeyCode(list.substr(pos, comma - pos)));
    pos = comma + 1;
  }
  if (keys.empty()) return Fail("--keys is required");
  if (crit.hwnd) BringToFront(crit.hwnd);
  PressKeys(keys);
  Json j;
  j.Begin().Int("keys", static_cast<long long>(keys.size())).End().Print();
  return 0;
}

int CmdClose(const Args& a, const Criteria& crit, DWORD timeout) {
  if (!crit.hwnd || !IsWindow(crit.hwnd)) return Fail("--hwnd of an existing window is required");
  const std::wstring mode = a.Get(L"--mode", L"syscommand");
  if (mode == L"syscommand") {
    PostMessageW(crit.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  } else if (mode == L"altf4") {
    BringToFront(crit.hwnd);
    PressKeys({VK_MENU, VK_F4});
  } else if (mode == L"endsession") {
    // As Windows logging off: the window is asked, then told, each message sent and answered.
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(crit.hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, timeout,
                        &answer);
    SendMessageTimeoutW(crit.hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, timeout,
                        &answer);
  } else {
    POINT pt;
    if (!FindCloseButton(crit.hwnd, &pt)) return Fail("the window has no close button on screen");
    return MouseClick(crit.hwnd, pt);
  }
  Json j;
  j.Begin().Str("closed", mode).End().Print();
  return 0;
}

int CmdMsgbox(const Args& /*a*/, const Criteria& crit, DWORD timeout) {
  Criteria c = crit;
  if (c.cls.empty()) c.cls = L"#32770";
  c.visibleOnly = true;
  HWND box = WaitFor(timeout, [&] { return FirstTop(c); });
  if (!box) return Fail("timeout", 2);
  // The box's parts are laid out and painted right after it appears.
  WaitFor(timeout, [&]() -> HWND {
    RedrawWindow(box, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    return GetWindowLongPtrW(box, GWL_STYLE) & WS_VISIBLE ? box : nullptr;
  });
  Json j;
  j.Begin();
  DescribeBox(j, box);
  j.End().Print();
  return 0;
}

int CmdPress(const Args& a, const Criteria& crit, DWORD /*timeout*/) {
  if (!crit.hwnd || !IsWindow(crit.hwnd)) return Fail("--hwnd of an existing box is required");
  HWND button = FindButton(crit.hwnd, a.Get(L"--button"));
  if (!button) return Fail("no such button");
  if (a.Get(L"--mode", L"post") == L"mouse") return MouseClick(button, Centre(button));
  PostMessageW(crit.hwnd, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
  Json j;
  j.Begin().Int("pressed", GetDlgCtrlID(button)).End().Print();
  return 0;
}

int CmdCursor(const Args& a, const Criteria& /*crit*/, DWORD /*timeout*/) {
  if (a.Has(L"--x"))
    MoveTo(POINT{static_cast<LONG>(a.Num(L"--x", 0)), static_cast<LONG>(a.Num(L"--y", 0))});
  CURSORINFO ci{};
  ci.cbSize = sizeof ci;
  GetCursorInfo(&ci);
  HWND under = WindowFromPoint(ci.ptScreenPos);
  Json j;
  j.Begin()
      .Hex("handle", reinterpret_cast<uintptr_t>(ci.hCursor))
      .Bool("showing", (ci.flags & CURSOR_SHOWING) != 0)
      .Int("x", ci.ptScreenPos.x)
      .Int("y", ci.ptScreenPos.y)
      .Hex("under", reinterpret_cast<uintptr_t>(under))
      .Str("under_class", under ? ClassOf(under) : L"")
      .End()
      .Print();
  return 0;
}

int CmdTextExtent(const Args& a, const Criteria& /*crit*/, DWORD /*timeout*/) {
  LOGFONTW lf{};
  lf.lfHeight = -static_cast<LONG>(a.Num(L"--height", 12));
  lf.lfWeight = a.Has(L"--bold") ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(lf.lfFaceName, a.Get(L"--face", L"宋体").c_str(), LF_FACESIZE);
  const autoreg::GdiObject<HFONT> font(CreateFontIndirectW(&lf));
  const autoreg::ScreenDC screen;
  HDC dc = screen.get();
  const autoreg::SelectIn selected(dc, font.get());
  const std::wstring text = a.Get(L"--text");
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  wchar_t face[LF_FACESIZE];
  GetTextFaceW(dc, LF_FACESIZE, face);
  Json j;
  j.Begin()
      .Int("width", size.cx)
      .Int("line_height", tm.tmHeight)
      .Str("face_used", std::wstring(face));
  // Texts after "--" are measured too, in order: one driver start for many lines.
  j.BeginArray("widths");
  for (const std::wstring& t : a.rest) {
    SIZE s{};
    GetTextExtentPoint32W(dc, t.c_str(), static_cast<int>(t.size()), &s);
    j.Int(nullptr, s.cx);
  }
  j.EndArray().End().Print();
  return 0;
}

int CmdPixels(const Args& /*a*/, const Criteria& crit, DWORD /*timeout*/) {
  if (!crit.hwnd || !IsWindow(crit.hwnd)) return Fail("--hwnd of an existing window is required");
  const Pixels p = CaptureScreen(ClientOnScreen(crit.hwnd));
  std::map<uint32_t, long long> counts;
  for (uint32_t v : p.rgb) ++counts[v];
  Json j;
  j.Begin().Int("width", p.width).Int("height", p.height).BeginArray("colours");
  for (const auto& [colour, n] : counts) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%06x", colour);
    j.BeginObject().Str("rgb", std::string(hex)).Int("count", n).End();
  }
  j.EndArray().End().Print();
  return 0;
}

int CmdRun(const Args& a, const Criteria& /*crit*/, DWORD /*timeout*/) {
  if (a.rest.empty()) return Fail("a program is required");
  std::wstring line;
  for (const auto& s : a.rest) line += (line.empty() ? L"" : L" ") + QuoteArg(s);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(a.Num(L"--show", SW_SHOWNORMAL));
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return Fail("cannot start the program");
  const autoreg::Handle thread(pi.hThread), process(pi.hProcess);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process.get(), &code);
  Json j;
  j.Begin().Int("exit_code", code).End().Print();
  return static_cast<int>(code);
}

int CmdKill(const Args& /*a*/, const Criteria& crit, DWORD timeout) {
  if (crit.exe.empty()) return Fail("--exe is required");
  DWORD pids[4096];
  DWORD bytes = 0;
  EnumProcesses(pids, sizeof pids, &bytes);
  long long killed = 0;
  for (DWORD i = 0; i < bytes / sizeof(DWORD); ++i) {
    const autoreg::Handle process(OpenProcess(
        PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pids[i]));
    if (!process) continue;
    HANDLE p = process.get();
    wchar_t buf[MAX_PATH * 2];
    DWORD n = MAX_PATH * 2;
    if (QueryFullProcessImageNameW(p, 0, buf, &n) && _wcsicmp(buf, crit.exe.c_str()) == 0) {
      TerminateProcess(p, 255);
      WaitForSingleObject(p, timeout);
      ++killed;
    }
  }
  Json j;
  j.Begin().Int("killed", killed).End().Print();
  return 0;
}

int CmdRecordArgs(const Args& a, const Criteria& /*crit*/, DWORD /*timeout*/) {
  if (a.rest.empty()) return Fail("a file is required");
  Json j;
  j.Begin().BeginArray("args");
  for (size_t i = 1; i < a.rest.size(); ++i) j.BeginObject().Str("arg", a.rest[i]).End();
  j.EndArray().End();
  FILE* f = _wfopen(a.rest[0].c_str(), L"wb");
  if (!f) return Fail("cannot write the file");
  std::fwrite(j.Text().data(), 1, j.Text().size(), f);
  std::fclose(f);
  return 0;
}

int CmdRaise(const Args& /*a*/, const Criteria& crit, DWORD timeout) {
  if (!crit.hwnd || !IsWindow(crit.hwnd)) return Fail("--hwnd of an existing window is required");
  const HWND root = GetAncestor(crit.hwnd, GA_ROOT);
  const HWND raised = WaitFor(timeout, [&]() -> HWND {
    BringToFront(root);
    return GetForegroundWindow() == root && CoveringWindows(root).empty() ? root : nullptr;
  });
  Json j;
  j.Begin()
      .Bool("raised", raised != nullptr)
      .Hex("foreground", reinterpret_cast<uintptr_t>(GetForegroundWindow()));
  j.BeginArray("covered_by");
  for (HWND w : CoveringWindows(root))
    j.BeginObject()
        .Hex("hwnd", reinterpret_cast<uintptr_t>(w))
        .Str("class", ClassOf(w))
        .Str("exe", ExeOf(w))
        .End();
  j.EndArray().End().Print();
  return raised ? 0 : 2;
}

int CmdDpi(const Args& /*a*/, const Criteria& /*crit*/, DWORD /*timeout*/) {
  const autoreg::ScreenDC screen;
  Json j;
  j.Begin().Int("screen", screen.get() ? GetDeviceCaps(screen.get(), LOGPIXELSY) : 0).End().Print();
  return 0;
}

int CmdModules(const Args& /*a*/, const Criteria& crit, DWORD /*timeout*/) {
  if (!crit.hwnd || !IsWindow(crit.hwnd)) return Fail("--hwnd of an existing window is required");
  DWORD pid = 0;
  GetWindowThreadProcessId(crit.hwnd, &pid);
  const autoreg::Handle process(
      OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid));
  if (!process) return Fail("cannot open the process");
  std::vector<HMODULE> mods(512);
  DWORD needed = 0;
  if (!EnumProcessModulesEx(process.get(), mods.data(),
                            static_cast<DWORD>(mods.size() * sizeof(HMODULE)), &needed,
                            LIST_MODULES_ALL))
    return Fail("cannot list the modules");
  mods.resize(std::min<size_t>(mods.size(), needed / sizeof(HMODULE)));
  Json j;
  j.Begin().BeginArray("modules");
  for (HMODULE m : mods) {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameExW(process.get(), m, path, MAX_PATH * 2);
    j.BeginObject().Str("path", std::wstring(path, n)).End();
  }
  j.EndArray().End().Print();
  return 0;
}

// The commands by name; each gets the arguments, the window criteria and the deadline.
struct Command {
  const wchar_t* name;
  int (*run)(const Args& a, const Criteria& crit, DWORD timeout);
};
const Command kCommands[] = {
    {L"list-windows", CmdListWindows},
    {L"wait-window", CmdDescribeWindow},
    {L"window-info", CmdDescribeWindow},
    {L"children", CmdDescribeWindow},
    {L"wait-gone", CmdWaitGone},
    {L"raise", CmdRaise},
    {L"click", CmdClick},
    {L"key", CmdKey},
    {L"close", CmdClose},
    {L"msgbox", CmdMsgbox},
    {L"press", CmdPress},
    {L"cursor", CmdCursor},
    {L"text-extent", CmdTextExtent},
    {L"pixels", CmdPixels},
    {L"run", CmdRun},
    {L"kill", CmdKill},
    {L"record-args", CmdRecordArgs},
    {L"dpi", CmdDpi},
    {L"modules", CmdModules},
};

int Run(const Args& a) {
  const DWORD timeout = static_cast<DWORD>(a.Num(L"--timeout", 10000));
  for (const Command& c : kCommands)
    if (a.command == c.name) return c.run(a, CriteriaOf(a), timeout);
  return Fail("unknown command");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  _setmode(_fileno(stdout), _O_BINARY);
  SetProcessDPIAware();
  try {
    return Run(Parse(argc, argv));
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}
