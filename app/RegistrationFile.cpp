#include "app/RegistrationFile.h"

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
  return "在服务器上没有找到注册文件：" + fileName + "\r" + "请确认您是否已缴纳本年度服务费。";
}

void CheckTaxpayerNumberForFileName(const std::string& taxpayerNumber) {
  for (const char ch : taxpayerNumber) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '/' || c == ':' || c < 0x20 || c == 0x7F) {
      throw Exception(
          "开票系统中的税号含有不能用于文件名的字符（\\、/、: 或控制字符），无法确定注册文件名。\r"
          "请在开票系统中核对税号后再试。");
    }
  }
  // With no separator the name cannot be "." or "..": the "QW47TN" prefix always leads it.
}

}  // namespace autoreg
