#include "app/registration_file.h"

#include "app/texts.h"
#include "common/errors.h"
#include "common/text.h"

namespace autoreg {

std::string RegistrationFilePath(const std::string& programDir, const std::string& taxpayerNumber,
                                 int32_t machineNumber) {
  std::string path = programDir;
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + "QW47TN" + taxpayerNumber + ZeroPad(3, machineNumber) + ".MZQD";
}

std::string NotFoundText(const std::string& fileName) {
  return app_texts::NotFoundOnServer(fileName);
}

}  // namespace autoreg
