// The tool's one window: three numbered steps with the help link, the update and exit
// buttons, and the owner notice at the foot.
#pragma once

#include "ui/controls.h"
#include "ui/form.h"

namespace autoreg {

class ToolServices;

class MainWindow : public TForm {
 public:
  // helpAddress: what the help link opens; it shows a web address as it is, and the guide
  // beside the executable by its name (its path may be longer than the window is wide).
  // tool: what the update button runs with; without it (a window made only to be looked at)
  // the button does nothing. hotline: the provider's hotline, shown under the instructions;
  // "" shows none.
  MainWindow(TComponent* Owner, const std::string& helpAddress, const ToolServices* tool,
             const std::string& hotline = "");

  TButton* updateButton;
  TButton* exitButton;
  TLabel* ownerNotice;
  // The instructions, each step a label in the group; step 1 goes on in a second, indented
  // label, and step 3 points at the help link below it.
  TGroupBox* stepsGroup;
  TLabel* step1Label;
  TLabel* step1MoreLabel;
  TLabel* step2Label;
  TLabel* step3Label;
  TLabel* helpLink;
  // Under the instructions, when the settings give the provider's hotline; else null.
  TLabel* hotlineLabel = nullptr;

  // The update (presenters.cpp).
  void UpdateClick();
  void ExitClick();
  // Opens the help address with the desktop's shell.
  void HelpLinkClick();
  // The caption gains the version once the window is shown.
  void ShowVersionInCaption();

  // The instructions and the link in the high-contrast scheme's text colour (on), or in
  // maroon (off). The window follows the system's setting by itself; tests switch it here.
  void ShowInHighContrast(bool on);

 protected:
  LRESULT WndProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  const ToolServices* tool_;
  std::string helpAddress_;
};

}  // namespace autoreg
