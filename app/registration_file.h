// The registration file of one taxpayer and invoicing machine: its name, where it goes, and
// what the user is told when the provider's server does not have it.
#pragma once

#include <cstdint>
#include <string>

namespace autoreg {

// The program directory, one "\" (unless it ends with one already), then
// "QW47TN" + taxpayer number + the machine number zero-padded to three digits + ".MZQD".
std::string RegistrationFilePath(const std::string& programDir, const std::string& taxpayerNumber,
                                 int32_t machineNumber);

// "在服务器上没有找到注册文件：" + file name + CR + "请确认您是否已缴纳本年度服务费。"
std::string NotFoundText(const std::string& fileName);

}  // namespace autoreg
