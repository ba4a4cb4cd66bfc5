// The update command behind btn_AutoReg.
#include "app/autoreg.h"

namespace autoreg {

void TForm1::btn_AutoRegClick(TObject* Sender) {}

}  // namespace autoreg
