// autoreg: the tool's one window.
#pragma once

#include "ui/Controls.h"
#include "ui/Form.h"

namespace autoreg {

class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* Owner);

  TButton* btn_AutoReg;
  TButton* btn_exit;
  TLabel* lbl_1;
  TGroupBox* grp_1;
  TLabel* lbl_2;
  TLabel* lbl_3;
  TLabel* lbl_4;
  TLabel* lbl_5;
  TLabel* lbl_6;

  // The update command (UpdateCommand.cpp).
  void btn_AutoRegClick(TObject* Sender);
  void btn_exitClick(TObject* Sender);
  void lbl_5Click(TObject* Sender);
  void FormShow(TObject* Sender);
};

}  // namespace autoreg
