// What a failure box says last: what the taxpayer can do next, or whom to call and what to
// tell them. A taxpayer cannot act on a settings key, so these never name one; the
// provider's staff read that advice in autoreg.log and /check. Beside app/texts.h, since
// these are added after the texts of every module and stage.
#pragma once

#include <string>

namespace autoreg::app_texts::next_step {

// Whom to call: the provider, with its hotline when the settings give one, and the short
// code the staff look up (the exit code of the run).
inline std::string CallProvider(const std::string& phone, int code) {
  return "与服务单位联系" + (phone.empty() ? std::string() : "（服务热线：" + phone + "）") +
         "，并告诉对方“错误代码 " + std::to_string(code) + "”";
}
inline std::string IfStillFailing(const std::string& phone, int code) {
  return "仍不行请" + CallProvider(phone, code) + "。";
}

// Stage by stage: something the taxpayer can do themselves first, where there is one.
inline std::string InvoicingSystem(const std::string& phone, int code) {
  return "请在装有开票系统的电脑上运行本程序；已经安装的，请先打开开票系统确认能正常使用，"
         "退出开票系统后再试。" +
         IfStillFailing(phone, code);
}
inline std::string Settings(const std::string& phone, int code) {
  return "请" + CallProvider(phone, code) + "。本程序的设置由服务单位提供，不需要您自己修改。";
}
inline std::string Network(const std::string& phone, int code) {
  return "请检查网线或无线网络是否连通，稍后再试。" + IfStillFailing(phone, code);
}
inline std::string Server(const std::string& phone, int code) {
  return "请" + CallProvider(phone, code) + "和上面的提示。";
}
inline std::string NotOnServer(const std::string& phone, int code) {
  return "已经缴纳的，请" + CallProvider(phone, code) + "和上面的文件名。";
}
inline std::string Transfer(const std::string& phone, int code) {
  return "请退出开票系统，稍后再试。" + IfStillFailing(phone, code);
}
inline std::string Year(const std::string& phone, int code) {
  return "请右键点击本程序，选择“以管理员身份运行”后再试。" + IfStillFailing(phone, code);
}
inline constexpr const char* kCancelled = "需要时请重新点击【更新注册文件】。";

// The settings stage's box: the particulars (which file, which key) are for the staff.
inline constexpr const char* kSettingsIncomplete = "本程序的设置不完整或有误，无法连接服务器。";

// The window's line under the instructions, when the settings give a hotline.
inline std::string HotlineLabel(const std::string& phone) { return "服务热线：" + phone; }

// autoreg.log: the settings advice taken out of the box, for whoever the taxpayer calls.
inline constexpr const char* kStaffAdvice = "给服务单位的处理建议：";

}  // namespace autoreg::app_texts::next_step
