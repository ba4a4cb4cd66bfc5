// The application object: the program's title, its (hidden) application window that owns
// the forms, pop-ups and message boxes, the main form, the message loop, and the failure
// display where every failure that escapes a handler ends.
#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "ui/component.h"
#include "ui/form.h"

namespace autoreg {

class TApplication : public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Registers the window layer's start-up work (the screen cursor hook).
  void Initialize();

  const std::string& Title() const { return title_; }
  void SetTitle(const std::string& title);

  // The application's window: owner of the forms, pop-ups and message boxes.
  HWND Handle() const { return hwnd_; }

  // Creates a form owned by the application, with the form's own arguments after the owner;
  // the first one becomes the main form.
  template <typename T, typename... Args>
  T* CreateForm(Args&&... args) {
    T* form = new T(this, std::forward<Args>(args)...);
    form->Handle();  // the second phase: the window, now that the object is whole
    if (!mainForm_) mainForm_ = form;
    return form;
  }
  TForm* MainForm() const { return mainForm_; }

  // Shows the main form with the show command the process was started with, then takes and
  // dispatches messages until termination was requested and the quit message arrived.
  void Run();
  // Requests the end of the loop: a quit message with code 0.
  void Terminate();
  // Dispatches every message already waiting, then returns (never waits).
  void ProcessMessages();

  // The failure display: the text ("." rule) in an error box captioned with the title, then
  // back (ShowFailure).
  void HandleException(const std::exception& e);
  void HandleUnknownException();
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
  bool ProcessMessage(MSG& msg);
  void Dispatch(MSG& msg);
  void ShowMainForm();

  HWND hwnd_ = nullptr;
  std::string title_;
  TForm* mainForm_ = nullptr;
  bool terminated_ = false;
};

// The one application object, from program start to exit.
extern TApplication* Application;

}  // namespace autoreg
