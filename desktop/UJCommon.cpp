// The portable half of UJCommon.
#include "desktop/UJCommon.h"

#include "common/errors.h"
#include "common/screen.h"
#include "desktop/texts.h"

namespace autoreg {

TJCursor* BusyCursor = nullptr;

void TJCursor::BeginWait() {
  Screen().SetCursor(crHourGlass);
  ++FWaitCount;
}

void TJCursor::EndWait() {
  --FWaitCount;
  if (FWaitCount <= 0) Screen().SetCursor(crDefault);
}

void WriteRegString(const std::string& key, const std::string& name, const std::string& value,
                    RootKey root) {
  TRegistry reg(kKeyAllAccess);
  reg.SetRootKey(root);
  if (!reg.OpenKey(key, true)) throw Exception(desktop_texts::RegistryWriteFailed(name, value));
  reg.WriteString(name, value);
  // No explicit flush: closing the key (by the registry object's destructor) is enough.
}

void UJCommon_Initialize() {
  if (!BusyCursor) BusyCursor = new TJCursor();
}

void UJCommon_Finalize() {
  delete BusyCursor;
  BusyCursor = nullptr;
}

}  // namespace autoreg
