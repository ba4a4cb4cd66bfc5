#include "app/RegistrationFile.h"

#include "app/texts.h"
#include "common/errors.h"
#include "common/text.h"

namespace autoreg {

std::string RegistrationFilePath(const std::string& programDir, const std::string& taxpayerNumber,
                                 int32_t machineNumber) {
  std::string path = programDir;
  // Emptiness is tested first because back() on an empty string is undefined.
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + "QW47TN" + taxpayerNumber + ZeroPad(3, machineNumber) + ".MZQD";
}

std::string NotFoundText(const std::string& fileName) {
  return texts::NotFoundOnServer(fileName);
}

void CheckTaxpayerNumberForFileName(const std::string& taxpayerNumber) {
  for (const char ch : taxpayerNumber) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '/' || c == ':' || c < 0x20 || c == 0x7F) {
      throw Exception(texts::kTaxpayerNumberNotAFileName);
    }
  }
  // With no separator the name cannot be "." or "..": the "QW47TN" prefix always leads it.
}

}  // namespace autoreg
