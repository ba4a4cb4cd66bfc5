// The Windows half of the kp module's start-up: COM for the main thread.
#include <memory>

#include "common/scoped.h"
#include "kp/com.h"

namespace autoreg {
namespace {

// Set by the start-up hook and cleared by the shutdown hook, like InstalledInvoicingSystem.
std::unique_ptr<ComInit>& TheComInit() {
  static std::unique_ptr<ComInit> com;
  return com;
}

}  // namespace

void StartComOnThisThread() {
  if (!TheComInit()) TheComInit() = std::make_unique<ComInit>(COINIT_APARTMENTTHREADED);
}

void StopComOnThisThread() { TheComInit().reset(); }

}  // namespace autoreg
