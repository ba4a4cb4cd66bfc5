// The update command behind btn_AutoReg: who the taxpayer is, which registration file is
// theirs, fetch it from the provider, record the year, tell the user (Presenters.cpp).
#include "app/Presenters.h"
#include "app/autoreg.h"

namespace autoreg {

void TForm1::btn_AutoRegClick(TObject* Sender) {
  UpdateFromWindow([this] { Close(); });
}

}  // namespace autoreg
