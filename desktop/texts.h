// The texts the desktop utilities show: the two message box captions and the registry
// write's failure.
#pragma once

#include <string>

namespace autoreg::desktop_texts {

inline constexpr const char* kInformationCaption = "信息";
inline constexpr const char* kQuestionCaption = "询问";

inline std::string RegistryWriteFailed(const std::string& name, const std::string& value) {
  return "注册表写入失败：" + name + "；" + value;
}

}  // namespace autoreg::desktop_texts
