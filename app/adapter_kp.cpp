// The invoicing system a run reads, over the module's KpAccess.
#include "app/adapters.h"
#include "kp/UKP.h"

namespace autoreg {
namespace {

class KpInvoicingSystem : public InvoicingSystemReader {
 public:
  explicit KpInvoicingSystem(TAF2& kp) : kp_(kp) {}
  std::string ProgramDirectory() override {
    std::string dir;
    kp_.GetKpPath(dir);
    return dir;
  }
  Taxpayer ReadTaxpayer() override {
    Taxpayer taxpayer;
    const bool found =
        kp_.ReadSystemStatus(taxpayer.taxpayerNumber, taxpayer.machineNumber, taxpayer.companyName);
    CheckTaxpayerIdentity(found, taxpayer.taxpayerNumber);
    return taxpayer;
  }

 private:
  TAF2& kp_;
};

}  // namespace

std::unique_ptr<InvoicingSystemReader> InvoicingSystemOfModules() {
  return std::make_unique<KpInvoicingSystem>(*KpAccess);
}

}  // namespace autoreg
