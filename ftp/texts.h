// Every text of the downloader that the user may see. One place, so "what does the user read
// when the download fails" has one answer (the network layer's own texts are in net/texts.h).
#pragma once

#include <string>

namespace autoreg {

// The text every failure to connect or log in starts with.
inline constexpr const char* kFtpConnectFailure = "远程服务器连接失败，请检查网络或稍候再试。";

namespace ftp_texts {

// File failures: "<what>“<path>”。" and the system's reason.
inline constexpr const char* kCannotCreate = "无法创建文件";
inline constexpr const char* kCannotWrite = "无法写入文件";
// The registration file's name leads to a pipe or a device, not to a file on disk.
inline constexpr const char* kNotADiskFile = "这个名称指向的不是磁盘上的普通文件，为安全起见不予写入。";
// The reason when the system has no text for an error code: "错误 5".
inline std::string ErrorNumber(unsigned long code) { return "错误 " + std::to_string(code); }
inline std::string FileError(const char* what, const std::string& path, const std::string& reason) {
  return std::string(what) + "“" + path + "”。" + reason;
}

// The server delivered a file of no bytes: no registration file is empty, so the one in
// place stays.
inline constexpr const char* kEmptyFile =
    "服务器上的注册文件是空文件（0 字节），本机原有的注册文件没有改动。";

// The [ftp] mode setting holds something else than the three modes.
inline std::string BadMode(const std::string& value) {
  return "设置文件中 [ftp] 节的 mode 只能是 active、passive 或 auto，现在是“" + value + "”。";
}

}  // namespace ftp_texts
}  // namespace autoreg
