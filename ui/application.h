// The application window: the program's title on a hidden window (class "TApplication")
// that owns the main window, pop-ups and message boxes; the message loop, with the main
// window's keyboard (Tab, Enter) through IsDialogMessage; and the failure display where every
// failure that escapes a handler ends. Start-up makes the one of them and hands it to every
// window, box and banner that needs it.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace autoreg {

class ProgramCursor;

class ApplicationWindow {
 public:
  // cursor: the program's, which every window of the program shows while it is not Default;
  // it must outlive this.
  explicit ApplicationWindow(ProgramCursor& cursor);
  ~ApplicationWindow();
  ApplicationWindow(const ApplicationWindow&) = delete;
  ApplicationWindow& operator=(const ApplicationWindow&) = delete;

  // Registers the window layer's start-up work (the program cursor's hook).
  void Initialize();

  // What to do when Windows ends the session, before the process goes. Without a main window
  // (the command line's runs) this window is the only one to hear it.
  void OnSessionEnding(std::function<void()> ending) { session_ending_ = std::move(ending); }

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  // The application's window: owner of the main window, pop-ups and message boxes.
  HWND Handle() const { return hwnd_; }
  // The program's cursor, for the windows to show (ui/screen_cursor.h) and the banner to set.
  ProgramCursor& Cursor() const { return cursor_; }

  // Shows the main window with the show command the process was started with, then takes and
  // dispatches messages until the quit message arrived.
  void Run(HWND main_window);
  // Requests the end of the loop: a quit message with code 0.
  void Terminate();
  // Dispatches every message already waiting, then returns (never waits).
  void ProcessMessages();

  // The failure display: the text ("." rule) in an error box captioned with the title, then
  // back (ShowFailure).
  void HandleException(const std::exception& e);
  void HandleUnknownException();
  // Where a window procedure hands a failure (e; null for one that is no std::exception): the
  // failure display. Nothing leaves a window procedure, so a failure of the display itself is
  // dropped.
  void HandleCallbackFailure(const std::exception* e) noexcept;
  // The box of that display for a failure known by its text (a run's outcome): cancel-mode to
  // a window holding the capture, then the error box.
  void ShowFailure(const std::string& message);

  // A message box owned by the application's window and modal for the whole program: the
  // program's other windows are disabled while it is up, and the active window and the
  // focus are restored afterwards. Returns the button's code.
  int MessageBox(const std::string& text, const std::string& caption, UINT flags);

  // The show command the process was started with (SW_SHOWNORMAL when none was given).
  static int StartupShowCommand();

 private:
  void Dispatch(MSG& msg);

  ProgramCursor& cursor_;
  HWND hwnd_ = nullptr;
  std::string title_;
  HWND main_window_ = nullptr;
  bool terminated_ = false;
  std::function<void()> session_ending_;
};

}  // namespace autoreg
