#include "app/update/taxpayer_box.h"

#include <cstdint>

#include "app/next_step_texts.h"
#include "common/text.h"

namespace autoreg {
namespace {

namespace next = app_texts::next_step;

std::string NextStep(const Failure& failure, int code, const std::string& phone) {
  switch (failure.Where()) {
    case Stage::InvoicingSystem:
      return next::InvoicingSystem(phone, code);
    case Stage::Settings:
      return next::Settings(phone, code);
    case Stage::Connection:
      // What passes by itself is most often the network; a refused login or certificate
      // is for the provider.
      return failure.Transient() ? next::Network(phone, code) : next::Server(phone, code);
    case Stage::NotOnServer:
      return next::NotOnServer(phone, code);
    case Stage::Transfer:
      return next::Transfer(phone, code);
    case Stage::Year:
      return next::Year(phone, code);
    case Stage::TimedOut:
      return next::Network(phone, code);
    case Stage::Cancelled:
      return next::kCancelled;
  }
  return next::Server(phone, code);
}

}  // namespace

TaxpayerBox ForTaxpayer(const UpdateOutcome& outcome, const std::string& phone) {
  TaxpayerBox box;
  if (!outcome.failure) {
    box.text = outcome.text;
    return box;
  }
  const Failure& failure = *outcome.failure;
  box.text =
      JoinParts({failure.Lead(), failure.Cause(), NextStep(failure, outcome.exitCode, phone)});
  // One entry of the log, however many pieces the advice has.
  box.staffAdvice = ReplaceAll(failure.Advice(), kPartSeparator, " ");
  return box;
}

std::string TaxpayerBoxText(const UpdateOutcome& outcome, const std::string& phone,
                            RunRecord& record) {
  const TaxpayerBox box = ForTaxpayer(outcome, phone);
  if (!box.staffAdvice.empty()) record.Add(next::kStaffAdvice + box.staffAdvice);
  return box.text;
}

std::string HotlineText(const std::string& written) {
  std::string out;
  size_t chars = 0;
  for (size_t i = 0; i < written.size() && chars < kMaxHotlineChars;) {
    // The settings file is decoded to UTF-8 already; a malformed sequence counts as what its
    // bits spell.
    const Utf8Char next = NextUtf8(written, i);
    const uint32_t cp = next.codePoint;
    i += next.length;
    const bool control = cp < 0x20 || (cp >= 0x7F && cp < 0xA0);
    const bool direction = (cp >= 0x200E && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) ||
                           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x061C;
    if (control || direction) continue;
    AppendUtf8(out, cp);
    ++chars;
  }
  return TrimBlanks(out);
}

}  // namespace autoreg
