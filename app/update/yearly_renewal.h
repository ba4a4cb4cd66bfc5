// /yearly: a task that runs every day renews once a year. Before anything is sent, the run
// looks at what this year's success leaves behind (the year recorded is this year, and the
// registration file is in the program folder); when both are there it ends at once, with
// success, and the server never hears of it. Anything else, including an invoicing system it
// cannot read, goes on to the ordinary update, which renews or says why not.
#pragma once

#include <optional>
#include <string>

#include "app/update/update_run.h"

namespace autoreg {

// What this PC holds of the last success. Real ones read the registry and the disk (app/).
class RenewalState {
 public:
  virtual ~RenewalState() = default;
  // The year value as the last successful update wrote it; "" when there is none.
  virtual std::string RecordedYear() = 0;
  // Whether a registration file (a plain file with something in it) lies at path.
  virtual bool FileIsThere(const std::string& path) = 0;
};

// The record's line saying why nothing needs doing, when this year's renewal is in place;
// nothing otherwise.
std::optional<std::string> RenewedThisYear(const RunServices& services, RenewalState& state);

// The outcome of a run that found nothing to do: success, with its own text.
UpdateOutcome AlreadyRenewedOutcome();

}  // namespace autoreg
