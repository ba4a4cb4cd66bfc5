// The tool's message boxes. Windows only.
#pragma once

#include <cstdint>
#include <string>

namespace autoreg {

class ApplicationWindow;

enum class MessageKind {
  // "信息", OK, information icon.
  Information,
  // "询问", Yes and No with No the default, question icon.
  Question,
};

// Shows text in a box of that kind, owned by app's window, on top of all windows and modal for
// the whole program, and returns the button's code (IDOK 1, IDYES 6, IDNO 7). The text ends at
// its first NUL.
int32_t ShowMessageBox(ApplicationWindow& app, const std::string& text, MessageKind kind);

}  // namespace autoreg
