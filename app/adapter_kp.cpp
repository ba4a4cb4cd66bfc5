// The invoicing system a run reads, over the installed system start-up made.
#include "app/adapters.h"
#include "kp/invoicing_system.h"

namespace autoreg {
namespace {

class InstalledSystemReader : public InvoicingSystemReader {
 public:
  explicit InstalledSystemReader(const InvoicingSystem& system) : system_(system) {}
  std::string ProgramDirectory() override { return system_.ProgramDirectory(); }
  TaxpayerIdentity ReadTaxpayer() override {
    const std::optional<TaxpayerIdentity> status = system_.ReadSystemStatus();
    return CheckTaxpayerIdentity(status);
  }

 private:
  const InvoicingSystem& system_;
};

}  // namespace

std::unique_ptr<InvoicingSystemReader> InvoicingSystemReaderOver(const InvoicingSystem& system) {
  return std::make_unique<InstalledSystemReader>(system);
}

}  // namespace autoreg
