#include "app/update/yearly_renewal.h"

#include <exception>

#include "app/registration_file.h"
#include "app/texts.h"

namespace autoreg {

std::optional<std::string> RenewedThisYear(const RunServices& services, RenewalState& state) {
  const std::string year = std::to_string(services.calendar.CurrentYear());
  // The cheap question first: most days of a year after the renewal it already says yes, and
  // the year alone never does without the file.
  if (state.RecordedYear() != year) return {};
  std::string path;
  try {
    const TaxpayerIdentity taxpayer = services.invoicingSystem.ReadTaxpayer();
    path = RegistrationFilePath(services.invoicingSystem.ProgramDirectory(),
                                taxpayer.taxpayerNumber, taxpayer.machineNumber);
  } catch (const std::exception&) {
    // The update itself reads them again and says what is wrong.
    return {};
  }
  if (!state.FileIsThere(path)) return {};
  return app_texts::log::AlreadyRenewed(year, path);
}

UpdateOutcome AlreadyRenewedOutcome() {
  UpdateOutcome outcome;
  outcome.text = app_texts::kAlreadyRenewed;
  return outcome;
}

}  // namespace autoreg
