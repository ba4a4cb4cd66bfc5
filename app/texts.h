// Every text the user sees from the app itself: the window's names and instructions, the
// update command's messages, and the start-up failure. "What does the user see when X fails"
// for the update has its answer here (the modules below keep theirs in their own texts).
#pragma once

#include <string>

namespace autoreg::texts {

// The application title (task-bar entry and failure box caption), the product title in the
// window caption, and the owner notice at the foot of the window.
inline constexpr const char* kApplicationTitle = "远程抄报注册文件更新";
inline constexpr const char* kProductTitle = "远程抄报注册文件更新工具";
inline constexpr const char* kOwnerNotice = "版权所有(C) 示例税务服务中心";

// The window's buttons and instructions.
inline constexpr const char* kUpdateButton = "更新注册文件";
inline constexpr const char* kExitButton = "退出";
inline constexpr const char* kStep1 = "1、该软件只限更新远程抄报注册文件使用，点击【更新注册文件】\r\n";
inline constexpr const char* kStep1More = "即可自动更新远程抄报注册文件;";
inline constexpr const char* kStep2 = "2、运行该软件时请确保网络畅通且关闭网络防火墙;";
inline constexpr const char* kStep3 = "3、若注册文件更新不成功，请点击下面链接，查看手动更新方法：";

// The update command.
inline constexpr const char* kBanner = "正在自动更新远程抄报注册文件，请稍后...";
inline constexpr const char* kSuccess = "恭喜，远程抄报文件注册成功！";
inline std::string NoSettingsFile(const std::string& file) {
  return "没有找到设置文件：" + file + "\r请与服务单位联系，获取设置文件后放在本程序所在的文件夹中。";
}
inline std::string NoFtpHost(const std::string& file) {
  return "设置文件中没有填写 FTP 服务器地址（[ftp] 节的 host）：" + file;
}
inline std::string NotFoundOnServer(const std::string& fileName) {
  return "在服务器上没有找到注册文件：" + fileName + "\r" + "请确认您是否已缴纳本年度服务费。";
}

// The run-time fatal-error report when the program cannot start: the failure's own text is
// not shown.
inline constexpr const wchar_t* kFatalErrorText = L"Runtime error: the program could not start.";
inline constexpr const wchar_t* kFatalErrorCaption = L"Error";

}  // namespace autoreg::texts
