// Test helpers for message boxes shown by the thread under test: a watcher thread that waits
// (with a deadline) for the box, reads it, checks the program's windows while it is up and
// answers it; a hook that counts the boxes created; and a message pump with a deadline.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace autoreg {
class ApplicationWindow;
}

namespace autoreg::test {

struct BoxButton {
  int id;
  std::wstring text;
  bool isDefault;
};

struct BoxSeen {
  bool seen = false;
  HWND box = nullptr;
  std::wstring caption, text;
  HICON icon = nullptr;
  std::vector<BoxButton> buttons;
  bool topmost = false;
  HWND owner = nullptr;
  bool watchedWindowEnabled = true;  // the window named to the watcher, while the box was up
  int focusId = 0;                   // the control id of the box's focused control
};

// How the watcher closes the box once it has read it.
enum class Answer { PressOk, PressYes, PressNo, PressEnter };

class BoxWatcher {
 public:
  // Waits on its own thread for a visible box of uiThread, records it, answers it.
  BoxWatcher(DWORD uiThread, Answer answer, HWND watchedWindow = nullptr, DWORD timeoutMs = 15000);
  ~BoxWatcher();
  // Joins the thread and gives what it saw.
  const BoxSeen& Result();

 private:
  std::thread thread_;
  BoxSeen seen_;
  bool joined_ = false;
};

// Counts the dialog boxes the calling thread creates while it exists, and closes each one.
class BoxCounter {
 public:
  BoxCounter();
  ~BoxCounter();
  int Count() const;
};

// Dispatches this thread's messages through app's loop until done() or the deadline; false on
// the deadline.
bool PumpUntil(ApplicationWindow& app, const std::function<bool()>& done, DWORD timeoutMs = 15000);

// The Windows form of a host path given at build time ("/a/b" -> "Z:\a\b").
std::string WinPath(const std::string& hostPath);

}  // namespace autoreg::test
