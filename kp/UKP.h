// UKP: access to the installed invoicing system (locating it, reading the taxpayer identity).
#pragma once

#include <string>

namespace autoreg {

class TAF2 {
 public:
  TAF2();
  ~TAF2();
};

extern TAF2* KpAccess;

// Module hooks: initialise COM (Windows) then create KpAccess; free it, then uninitialise COM.
void UKP_Initialize();
void UKP_Finalize();

}  // namespace autoreg
