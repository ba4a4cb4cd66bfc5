#include "kp/UKP.h"

#ifdef _WIN32
#include <objbase.h>
#endif

namespace autoreg {

TAF2* KpAccess = nullptr;

TAF2::TAF2() = default;
TAF2::~TAF2() = default;

void UKP_Initialize() {
#ifdef _WIN32
  CoInitialize(nullptr);  // result ignored: a second initialisation on this thread is harmless
#endif
  if (!KpAccess) KpAccess = new TAF2();
}

void UKP_Finalize() {
  delete KpAccess;
  KpAccess = nullptr;
#ifdef _WIN32
  CoUninitialize();
#endif
}

}  // namespace autoreg
