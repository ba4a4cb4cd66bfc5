// The three kinds of control on the tool's window, as window classes: "TButton" (the system
// push button under the name other programs have always found it by), "TGroupBox" (an
// etched frame the labels sit in) and "TLabel" (static text sized to itself, drawn over what
// its parent shows behind it). A label with WS_TABSTOP is a link: it takes the focus, shows
// it with a dotted frame, and a click, Enter or Space tells the top-level window with
// WM_COMMAND (its id, STN_CLICKED).
#pragma once

#include <windows.h>

namespace autoreg {

// Registers the three classes once per process.
void RegisterControlClasses();

// A label's text colour; its font is the one WM_SETFONT gave it.
void SetLabelColour(HWND label, COLORREF colour);

// What a label's text measures in its font, one line height per line. The window sizes its
// labels with it.
SIZE LabelTextSize(HWND label);

}  // namespace autoreg
