// The box a taxpayer reads when a run fails: the failure's lead and cause (the server's words
// included), never its advice, which only the provider's staff can act on, and at the end what
// the taxpayer can do next or whom to call, with the hotline and the run's exit code as the
// code to tell. The advice goes to the log, for the person the taxpayer calls.
#pragma once

#include <string>

#include "app/update/update_run.h"

namespace autoreg {

struct TaxpayerBox {
  std::string text;         // what the box shows
  std::string staffAdvice;  // the failure's advice for the staff, on one line, or ""
};

// outcome: a run that did not succeed. phone: the hotline (ToolOptions::helpPhone), or "".
TaxpayerBox ForTaxpayer(const UpdateOutcome& outcome, const std::string& phone);
// The same box's text, its staff advice added to the run's record.
std::string TaxpayerBoxText(const UpdateOutcome& outcome, const std::string& phone,
                            RunRecord& record);

// The hotline as written in the settings, made fit for a box and a label: control and
// writing-direction characters dropped (a box must not be made to read otherwise than it
// says), blanks at the ends trimmed, at most kMaxHotlineChars characters.
inline constexpr size_t kMaxHotlineChars = 40;
std::string HotlineText(const std::string& written);

}  // namespace autoreg
