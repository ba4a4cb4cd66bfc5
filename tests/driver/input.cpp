/*
 * Builds pointer and keyboard events and hands them to SendInput. ClickAt depends on MoveTo
 * running first, because its button events carry no position. KeyCode supplies the codes that
 * PressKeys takes, and BringToFront belongs before PressKeys when another window has the focus.
 */
#include "input.h"

#include <cwctype>

namespace uidriver {

void MoveTo(POINT pt) {
  const int w = GetSystemMetrics(SM_CXVIRTUALSCREEN), h = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN), y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
  INPUT in{};
  in.type = INPUT_MOUSE;
  // Absolute moves run from 0 to 65535 across the virtual desktop, whose origin is negative when a
  // monitor lies left of or above the primary one. With w = 1920 and x0 = 0, x = 1919 gives 65535.
  in.mi.dx = MulDiv(pt.x - x0, 65535, w - 1);
  in.mi.dy = MulDiv(pt.y - y0, 65535, h - 1);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
  SendInput(1, &in, sizeof in);
  // Scaling can round to a neighbouring pixel; this sets the exact one.
  SetCursorPos(pt.x, pt.y);
}

void ClickAt(POINT pt) {
  MoveTo(pt);
  INPUT in[2]{};
  in[0].type = in[1].type = INPUT_MOUSE;
  in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, in, sizeof in[0]);
}

void PressKeys(const std::vector<WORD>& keys) {
  std::vector<INPUT> in;
  for (WORD k : keys) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    in.push_back(i);
  }
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    INPUT i{};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = *it;
    i.ki.dwFlags = KEYEVENTF_KEYUP;
    in.push_back(i);
  }
  SendInput(static_cast<UINT>(in.size()), in.data(), sizeof(INPUT));
}

WORD KeyCode(const std::wstring& name) {
  struct Named {
    const wchar_t* name;
    WORD vk;
  } names[] = {{L"enter", VK_RETURN}, {L"tab", VK_TAB},      {L"escape", VK_ESCAPE},
               {L"space", VK_SPACE},  {L"f4", VK_F4},        {L"alt", VK_MENU},
               {L"shift", VK_SHIFT},  {L"ctrl", VK_CONTROL}, {L"left", VK_LEFT},
               {L"right", VK_RIGHT},  {L"up", VK_UP},        {L"down", VK_DOWN}};
  for (const auto& n : names)
    if (name == n.name) return n.vk;
  // Letter and digit keys have their uppercase ASCII value as code, so "a" gives 0x41 and "5"
  // gives 0x35, not 5.
  if (name.size() == 1 && std::iswalnum(name[0])) return static_cast<WORD>(std::towupper(name[0]));
  // Base 0 accepts the 0x prefix; text that is no number, such as "Enter" with a capital, gives 0.
  return static_cast<WORD>(std::wcstoul(name.c_str(), nullptr, 0));
}

void BringToFront(HWND h) {
  if (!h) return;
  HWND root = GetAncestor(h, GA_ROOT);
  SetForegroundWindow(root);
}

}  // namespace uidriver
