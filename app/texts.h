// Every text the user sees from the app itself: the window's names and instructions, the
// update command's messages, and the start-up failure. "What does the user see when X fails"
// for the update has its answer here (the modules below keep theirs in their own texts).
#pragma once

#include <cstdint>
#include <string>

namespace autoreg::app_texts {

// The application title (the hidden application window's text and the failure boxes'
// caption), the product title in the window caption, and the owner notice at the foot of the
// window. The task bar shows the main window (it has WS_EX_APPWINDOW, main_window.cpp), so its
// entry reads the product title with the version, never the application title.
inline constexpr const char* kApplicationTitle = "远程抄报注册文件更新";
inline constexpr const char* kProductTitle = "远程抄报注册文件更新工具";
inline constexpr const char* kOwnerNotice = "版权所有(C) 示例税务服务中心";

// The window's buttons and instructions.
inline constexpr const char* kUpdateButton = "更新注册文件";
inline constexpr const char* kExitButton = "退出";
inline constexpr const char* kStep1 =
    "1、该软件只限更新远程抄报注册文件使用，点击【更新注册文件】\r\n";
inline constexpr const char* kStep1More = "即可自动更新远程抄报注册文件;";
inline constexpr const char* kStep2 = "2、运行该软件时请确保网络畅通且关闭网络防火墙;";
inline constexpr const char* kStep3 = "3、若注册文件更新不成功，请点击下面链接，查看手动更新方法：";

// The update command.
inline constexpr const char* kBanner = "正在自动更新远程抄报注册文件，请稍后...";
// After the banner's own text: the window answers nothing visible during a run but Esc.
inline constexpr const char* kBannerCancelHint = "（按 Esc 键可取消）";
inline constexpr const char* kSuccess = "恭喜，远程抄报文件注册成功！";
// The run took longer than its bound (RunDeadline): bound as "5 分钟".
// After the bound's text, when an earlier attempt of the run had failed: what it met.
inline std::string EarlierAttemptCause(const std::string& cause) {
  return "此前一次尝试失败的原因：" + cause;
}
inline std::string RunTimedOut(const std::string& bound) {
  return "注册文件更新超过了 " + bound +
         "的时限，已停止：服务器应答或传输太慢。本机原有的注册文件和年份记录没有改动，请稍后再试"
         "。";
}
// /update /yearly when this year's file and year are already in place: nothing was sent.
inline constexpr const char* kAlreadyRenewed =
    "本年度的远程抄报注册文件已经更新过了，无需再次更新。";
// Esc during a run.
inline constexpr const char* kCancelled =
    "注册文件更新已取消。本机原有的注册文件和年份记录没有改动。";
// The help link when the desktop's shell cannot be asked to open it: the address, to copy.
inline std::string HelpNotOpened(const std::string& url) {
  return "无法打开帮助页面。请把下面的地址复制到浏览器的地址栏中打开"
         "（在本提示框中按 Ctrl+C 可复制提示框的全部文字）：\r\n\r\n" +
         url;
}
inline std::string NoSettingsFile(const std::string& file) {
  return "没有找到设置文件：" + file +
         "\r请与服务单位联系，获取设置文件后放在本程序所在的文件夹中。";
}
inline std::string NoFtpHost(const std::string& file) {
  return "设置文件中没有填写 FTP 服务器地址（[ftp] 节的 host）：" + file;
}
inline std::string NotFoundOnServer(const std::string& fileName) {
  return "在服务器上没有找到注册文件：" + fileName + "\r" + "请确认您是否已缴纳本年度服务费。";
}

// autoreg.log, the record of each run for the provider's hotline.
namespace log {
inline constexpr const char* kFromWindow = "窗口";
inline constexpr const char* kWindows = "Windows 版本：";
inline constexpr const char* kUnderWow64 = "（64 位 Windows 上运行的 32 位程序，WOW64）";
inline constexpr const char* kProgramDir = "开票系统程序目录：";
inline constexpr const char* kGivenIdentity = "命令行给出：";
inline constexpr const char* kStepIdentity = "查找开票系统并读取税号用时";
inline constexpr const char* kStepDownload = "连接服务器并下载用时";
inline constexpr const char* kStepCheck = "连接服务器并检查用时";
inline constexpr const char* kYearWritten = "已写入年份：";
inline constexpr const char* kShown = "显示给用户：";
// Which settings the run used: the file beside the executable wins over the ones built in.
inline std::string SettingsFrom(const std::string& where, bool embedded) {
  return embedded ? "设置来源：" + where + "（本程序旁没有 autoreg.ini）" : "设置来源：" + where;
}
// A quiet run shows nothing; its record still says what the user would have read.
inline std::string NotShown(const std::string& text) { return "（静默运行，未显示）" + text; }
inline constexpr const char* kCancelled = "cancelled（用户取消，原有的注册文件和年份没有改动）";
inline constexpr const char* kClosedAfterSuccess =
    "（新的注册文件和年份已写入；用户关闭了窗口，未显示）";
inline std::string Identity(const std::string& taxpayer, int32_t machine, const std::string& file) {
  return "税号：" + taxpayer + "，开票机号：" + std::to_string(machine) + "，注册文件：" + file;
}
// tls: FTP over TLS is on; pinned: the settings name the certificate's fingerprint.
inline std::string Server(const std::string& host, const std::string& user, const std::string& mode,
                          bool tls = false, bool pinned = false) {
  return "服务器：" + host + "，用户名：" + user + "，数据连接方式：" + mode +
         (tls ? (pinned ? "，加密：TLS（explicit，按设置中的证书指纹核对）"
                        : "，加密：TLS（explicit）")
              : "");
}
// The scheduled run's random start delay and its attempts (/update /quiet tries again what
// may pass by itself: a full server, a refused or lost connection, a wait that ran out).
inline std::string StartDelay(int maxMinutes, long long seconds) {
  return "随机延迟（/delay:" + std::to_string(maxMinutes) + "，0 到 " + std::to_string(maxMinutes) +
         " 分钟）：等待 " + std::to_string(seconds) + " 秒后开始";
}
inline std::string AttemptFailed(int attempt, const std::string& failure) {
  return "第 " + std::to_string(attempt) + " 次尝试失败：" + failure;
}
inline std::string RetryAfter(const std::string& seconds, int next) {
  return "暂时性的问题：等待 " + seconds + " 秒后第 " + std::to_string(next) + " 次尝试";
}
inline std::string AlreadyRenewed(const std::string& year, const std::string& path) {
  return "/yearly：年份记录已是 " + year + "，注册文件已在（" + path +
         "），本年度已更新过，不连接服务器";
}
inline std::string ReportNotWritten(const std::string& path) {
  return "检查结果未能写入 /report 指定的位置：" + path;
}
inline constexpr const char* kNoRetryFinal = "不会自行消失的问题，不再尝试";
inline std::string NoRetryOutOfTime(long long boundSeconds) {
  return "暂时性的问题，但在总时限 " + std::to_string(boundSeconds) + " 秒内已来不及再试，不再尝试";
}
}  // namespace log

// The check's list (/check): one line per step, each "√ " or "× " and what came of it. These
// two are in GB2312, so the Chinese fonts draw them; ✓ and ✗ came out as two empty boxes.
namespace check {
inline constexpr const char* kPassed = "√ ";
inline constexpr const char* kFailed = "× ";
inline std::string InvoicingSystem(bool ok, const std::string& detail) {
  return (ok ? "找到开票系统：" : "没有找到开票系统：") + detail;
}
inline std::string Identity(bool ok, const std::string& detail) {
  return (ok ? "读取税号和开票机号：" : "无法读取税号和开票机号：") + detail;
}
inline std::string Settings(bool ok, const std::string& detail) {
  return (ok ? "读取设置文件：" : "设置文件有误：") + detail;
}
// /check /taxpayer:… /machine:…: the file named on the command line, not by an invoicing system.
inline std::string GivenIdentity(const std::string& detail) {
  return "命令行给出的税号和开票机号：" + detail;
}
inline constexpr const char* kNoFileToAskAbout =
    "未检查服务器上是否有注册文件：本机没有开票系统，可用 /taxpayer:税号 /machine:开票机号 指定";
inline std::string Login(bool ok, const std::string& detail) {
  return (ok ? "连接服务器并登录：" : "无法连接服务器或登录：") + detail;
}
inline std::string DataConnection(bool ok, const std::string& detail) {
  return (ok ? "数据连接可用：" : "无法建立数据连接：") + detail;
}
inline std::string OnServer(bool ok, const std::string& detail) {
  return (ok ? "服务器上有注册文件：" : "服务器上没有注册文件：") + detail;
}
// Which question found the file: the name list, or (when the name list said nothing of it,
// as pure-ftpd's does) the file's size.
inline constexpr const char* kFoundByNameList = "（按名称列表 NLST 找到）";
inline constexpr const char* kFoundBySize = "（名称列表中没有，按文件大小 SIZE 找到）";
// No data came through a data connection, and a name list of the directory could not show
// whether one can be made: said plainly, with why.
inline std::string DataConnectionUntested(const std::string& why) {
  return "数据连接未能测试：" + why;
}
// The data connection's mode, with the command that made it (EPRT and EPSV over IPv6).
inline std::string Active(bool ipv6) {
  return ipv6 ? "主动模式（EPRT，IPv6）" : "主动模式（PORT）";
}
inline std::string Passive(bool ipv6) {
  return ipv6 ? "被动模式（EPSV，IPv6）" : "被动模式（PASV）";
}
inline std::string AutoStayedActive(bool ipv6) { return "自动：" + Active(ipv6) + "可用"; }
inline std::string AutoWentPassive(bool ipv6) {
  return "自动：主动模式不通，" + Passive(ipv6) + "可用";
}
inline constexpr const char* kAllPassed = "检查通过：可以更新注册文件。";
inline constexpr const char* kSomeFailed = "检查未通过，请按上面打“×”的一项处理。";
}  // namespace check

// The Windows Application event log's record of a run from the command line (event_record.h).
namespace event {
inline std::string Head(const std::string& version, const std::string& how, int exitCode) {
  return "autoreg " + version + " " + how + "：退出码 " + std::to_string(exitCode);
}
inline constexpr const char* kStartFailed = "程序无法启动。";
inline constexpr const char* kStartup = "启动";
inline constexpr const char* kBadCommandLine = "命令行";
}  // namespace event

// The command line (/?): what each switch does and what each exit code means. A message box
// wraps a line that is too long for it where it finds room, after a "/" too ("[/" on one line,
// "delay:分钟]" on the next), and Wine's box holds about 40 columns (a Chinese character
// takes two): every line here is at most that long, so the box never breaks one.
inline constexpr const char* kUsage =
    "用法：autoreg.exe [/update [/yearly]\r"
    "  | /check [/taxpayer:税号\r"
    "  /machine:机号] [/report:文件]]\r"
    "  [/quiet] [/delay:N]\r"
    "\r"
    "不带参数：显示窗口，由用户点击更新。\r"
    "/update：不显示窗口，直接更新，\r"
    "  只显示最后的结果。\r"
    "/yearly：与 /update 一起用，本年度已\r"
    "  更新过（年份是今年，注册文件也在）\r"
    "  时立即成功退出，不连接服务器。\r"
    "/check：只检查，不改动文件和注册表：\r"
    "  开票系统、税号和机号、设置文件、连接\r"
    "  和登录、数据连接、服务器上的文件；没有\r"
    "  开票系统时仍检查设置到数据连接。\r"
    "/taxpayer:税号 /machine:机号：\r"
    "  与 /check 一起用，不读开票系统，\r"
    "  检查这个纳税人的注册文件。\r"
    "/report:文件：与 /check 一起用，把结果\r"
    "  另写入该文件（UTF-8）；/report:-\r"
    "  写到标准输出。\r"
    "/quiet：与 /update 或 /check 一起用，\r"
    "  什么也不显示，只用退出码说明结果。\r"
    "/delay:N：先随机等待 0 到 N 分钟再开始\r"
    "  （N 为 0 到 30），等待时间记在日志中。\r"
    "/update /quiet：遇到服务器忙（421）、\r"
    "  连接被拒绝、断开或超时，随机等待后\r"
    "  重试，全部在 5 分钟之内。\r"
    "/?：显示本说明。开关也可写成 -update，\r"
    "  不分大小写。每次运行都记入“应用程序”\r"
    "  事件日志：来源 autoreg，事件 ID 为\r"
    "  1000 加退出码。\r"
    "\r"
    "退出码：0 成功；1 程序无法启动；\r"
    "2 没有找到开票系统或无法读取其数据库；\r"
    "3 设置文件缺失或有误；\r"
    "4 无法连接服务器、登录或建立数据连接；\r"
    "5 服务器上没有注册文件；\r"
    "6 文件传输或写入失败；7 无法写入年份；\r"
    "8 已取消；9 命令行有误；\r"
    "10 超过 5 分钟的时限，已停止。";
inline std::string BadSwitch(const std::string& offending) {
  return "命令行有误：“" + offending + "”";
}
inline std::string BadCommandLine(const std::string& offending) {
  return BadSwitch(offending) + "\r\r" + kUsage;
}

// The run-time fatal-error report when the program cannot start: the failure's own text is
// not shown.
inline constexpr const wchar_t* kFatalErrorText = L"Runtime error: the program could not start.";
inline constexpr const wchar_t* kFatalErrorCaption = L"Error";

}  // namespace autoreg::app_texts
