// What this PC holds of the last successful update, for /yearly: the year value the update
// writes under HKLM (32-bit view) and the registration file on disk. Windows only.
#pragma once

#include <memory>

#include "app/update/yearly_renewal.h"

namespace autoreg {

std::unique_ptr<RenewalState> InstalledRenewalState();

}  // namespace autoreg
