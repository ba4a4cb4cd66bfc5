// The texts the desktop utilities show: the two message box captions.
#pragma once

namespace autoreg::desktop_texts {

inline constexpr const char* kInformationCaption = "信息";
inline constexpr const char* kQuestionCaption = "询问";

}  // namespace autoreg::desktop_texts
