// Input as a person gives it: the pointer moves and clicks, keys are pressed. It goes through
// the system's input queue, so it reaches whatever window is really under the pointer or has
// the focus.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace uidriver {

// Moves the pointer to a screen point (no click).
void MoveTo(POINT pt);
void ClickAt(POINT pt);
// Virtual-key codes pressed together (in order) and released in reverse.
void PressKeys(const std::vector<WORD>& keys);
// "enter", "tab", "escape", "space", "f4", "alt", "shift", "ctrl", a letter, or 0xNN.
WORD KeyCode(const std::wstring& name);
// Tries to bring a top-level window to the front so it gets keyboard input.
void BringToFront(HWND h);

}  // namespace uidriver
