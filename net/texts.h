// Every text the network layer puts into a failure the user may see: the sockets, the reply
// parser and the FTP client. One place, so "what does the user read when X fails" has one
// answer. UTF-8; the server's own reply texts are passed on as they come.
#pragma once

#include <string>

namespace autoreg::net_texts {

// Sockets. Each of the "…失败" texts is followed by "：" and the system's reason.
inline constexpr const char* kCannotCreateSocket = "无法创建网络连接";
inline constexpr const char* kWaitFailed = "网络等待失败";
inline constexpr const char* kCannotAccept = "无法接受连接";
inline constexpr const char* kReceiveFailed = "接收数据失败";
inline constexpr const char* kSendFailed = "发送数据失败";
inline constexpr const char* kAcceptTimedOut = "等待连接超时。";
inline constexpr const char* kReceiveTimedOut = "接收数据超时。";
inline constexpr const char* kSendTimedOut = "发送数据超时。";
inline std::string CannotConnect(const std::string& endpoint) {
  return "无法连接到服务器 " + endpoint;
}
inline std::string ConnectTimedOut(const std::string& endpoint) {
  return "连接服务器 " + endpoint + " 超时。";
}
inline std::string CannotResolve(const std::string& host) {
  return "无法解析服务器地址“" + host + "”";
}
// Why a name did not resolve, where the system gives no text of its own.
inline constexpr const char* kNameNotFound = "找不到这个名称的服务器，请检查服务器地址是否写对。";
inline constexpr const char* kResolveTryAgain = "域名解析暂时失败，请检查网络连接后再试。";
inline constexpr const char* kResolveFailed = "域名解析服务出错。";
inline constexpr const char* kNoUsableAddress = "这个名称没有可用的 IPv4 或 IPv6 地址。";
inline constexpr const char* kAddressFamily = "本机不支持这种地址（IPv4 或 IPv6）。";
// A system error that comes without a text of its own.
inline std::string UnexplainedError(int code) {
  return "系统没有说明原因（错误代码 " + std::to_string(code) + "）。";
}
inline std::string CannotListen(const std::string& endpoint) {
  return "无法在 " + endpoint + " 上等待连接";
}

// The user ended the exchange.
inline constexpr const char* kCancelled = "已取消。";

// Replies.
inline constexpr const char* kReplyLineTooLong = "服务器的应答行过长。";
inline constexpr const char* kReplyTooLong = "服务器的应答过长。";
inline constexpr const char* kPeerClosed = "服务器关闭了连接。";
inline constexpr const char* kPeerClosedInReply = "服务器关闭了连接，应答不完整。";
inline constexpr const char* kNotAReply = "服务器的应答无法识别。";
inline constexpr const char* kTooManyPreliminary =
    "服务器在正式应答前连续发送了过多的中间应答（1xx），不符合 FTP 协议，连接已停止。";
// In place of a line of the server's that held the password (an echo of what was sent).
inline constexpr const char* kWithheldLine = "（服务器的这行应答含有密码，已略去。）";

// The FTP client. The waits: "<what>超时（N 秒）。".
inline constexpr const char* kWaitConnect = "连接服务器";
inline constexpr const char* kWaitReply = "等待服务器应答";
inline constexpr const char* kWaitSend = "向服务器发送命令";
inline constexpr const char* kWaitDataConnection = "等待服务器建立数据连接";
inline constexpr const char* kWaitData = "等待服务器发送数据";
// Active mode: after the command, neither a reply nor the server's data connection came (a
// router that drops the server's connection back looks just like this).
inline constexpr const char* kWaitReplyOrDataConnection = "等待服务器应答或连入本机建立数据连接";
// Passive mode: our connection to the port the server named did not complete in time.
inline std::string PassiveConnectTimedOut(const std::string& endpoint, const std::string& seconds) {
  return "连接服务器为数据连接打开的端口 " + endpoint + " 超时（" + seconds +
         " 秒）：服务器没能打开这个数据连接，或防火墙挡住了它。";
}
inline std::string TimedOut(const char* what, const std::string& seconds) {
  return std::string(what) + "超时（" + seconds + " 秒）。";
}
// What may not contain a line break: "用户名", "密码", "文件名".
inline constexpr const char* kUserName = "用户名";
inline constexpr const char* kPassword = "密码";
inline constexpr const char* kFileName = "文件名";
inline std::string LineBreakIn(const char* what) {
  return std::string(what) + "中不能含有回车或换行字符。";
}
inline constexpr const char* kNameListTooLong = "服务器返回的名称列表过长。";
inline constexpr const char* kNotConnected = "尚未连接到服务器。";
inline std::string ShortTransfer(unsigned long long announced, unsigned long long received) {
  return "文件传输不完整：服务器说明共 " + std::to_string(announced) + " 字节，只收到 " +
         std::to_string(received) + " 字节。";
}
inline std::string LongTransfer(unsigned long long announced, unsigned long long received) {
  return "文件传输有误：服务器说明共 " + std::to_string(announced) + " 字节，却发来了 " +
         std::to_string(received) + " 字节，不是服务器所说的那个文件。";
}
// A 1xx reply ("wait") to a command that has no wait in it.
inline std::string PreliminaryInsteadOfReply(const std::string& verb, const std::string& text) {
  return "服务器对 " + verb + " 命令只回答了中间应答（1xx），不符合 FTP 协议。服务器的应答：" +
         text;
}
// Active mode: a data connection from an address that is not the server's, turned away.
inline std::string ForeignDataConnection(const std::string& from, const std::string& server) {
  return "数据连接：拒绝了来自 " + from + " 的连接（不是服务器 " + server + " 的地址）";
}
inline std::string ForeignDataConnectionOnly(const std::string& from, const std::string& server) {
  return "服务器说传输已结束，但连入本机的数据连接来自 " + from + "，不是服务器 " + server +
         " 的地址，为安全起见已拒绝，没有收到文件。";
}
// A 227 reply we cannot read; followed by the server's reply text.
inline constexpr const char* kBadPassiveReply = "服务器的被动模式（PASV）应答无法识别：";
inline constexpr const char* kBadExtendedPassiveReply = "服务器的被动模式（EPSV）应答无法识别：";

// FTP over TLS.
inline constexpr const char* kWaitTlsHandshake = "与服务器建立加密连接（TLS）";
inline std::string TlsRefused(const std::string& serverText) {
  return "服务器不支持加密连接（AUTH TLS "
         "被拒绝），为保护密码，没有发送用户名和密码。服务器的应答：" +
         serverText;
}
inline constexpr const char* kClearTextAfterAuth =
    "服务器同意加密后又发送了未加密的内容，连接已停止，没有发送用户名和密码。";
inline constexpr const char* kTlsDataCut =
    "加密的数据连接没有正常结束（缺少 TLS 的结束通知），文件可能不完整。";

// The record of the exchange (autoreg.log), beside the lines sent and received.
inline constexpr const char* kHiddenPassword = "******";
inline constexpr const char* kControlConnection = "控制连接";
inline constexpr const char* kDataConnection = "数据连接";
inline std::string Connection(const char* which, const std::string& local,
                              const std::string& peer) {
  return std::string(which) + "：本机 " + local + "，服务器 " + peer;
}
// A connection's TLS has begun: its certificate's fingerprint, and whether the session of the
// control connection was resumed.
inline std::string TlsBegun(const char* which, const std::string& fingerprint, bool resumed) {
  return std::string(which) + "：TLS 已建立，证书 SHA-256 " + fingerprint +
         (resumed ? "，沿用控制连接的 TLS 会话" : "");
}
// announced < 0: the server named no size.
inline std::string Received(unsigned long long received, long long announced) {
  std::string text = "收到 " + std::to_string(received) + " 字节";
  if (announced >= 0) text += "，服务器说明 " + std::to_string(announced) + " 字节";
  return text;
}

// TLS.
inline constexpr const char* kNoTls = "此版本的程序不支持 TLS 加密连接。";
// Followed by "：" and the system's reason.
inline constexpr const char* kTlsUnavailable = "无法使用 Windows 的 TLS 功能（SChannel）";
inline constexpr const char* kTlsHandshakeFailed = "TLS 握手失败";
inline constexpr const char* kTlsHandshakeTimedOut = "TLS 握手超时。";
inline constexpr const char* kTlsPeerClosedInHandshake = "服务器在 TLS 握手完成前关闭了连接。";
inline constexpr const char* kTlsNotTls = "服务器的应答不是 TLS 数据，它可能不支持 TLS";
inline constexpr const char* kTlsNoCommonProtocol =
    "本机与服务器没有共同支持的 TLS 版本或加密算法（Windows 7 需要启用 TLS 1.1/1.2）";
inline constexpr const char* kTlsClientCertWanted =
    "服务器要求客户端证书，本程序不提供客户端证书。";
inline constexpr const char* kTlsUnrecognizedName = "服务器不接受设置中的服务器名称";
inline std::string TlsServerAlert(int alert) {
  return "服务器拒绝了 TLS 握手（TLS 警报 " + std::to_string(alert) + "）";
}
inline constexpr const char* kTlsRecordTooLarge = "服务器发送的 TLS 数据过大。";
inline constexpr const char* kTlsDecryptFailed = "TLS 数据解密失败";
inline constexpr const char* kTlsEncryptFailed = "TLS 数据加密失败";
inline constexpr const char* kTlsNoCertificate = "服务器没有提供证书。";
inline constexpr const char* kTlsCannotHash = "无法计算证书的 SHA-256 指纹";
inline constexpr const char* kTlsNotConnected = "TLS 连接尚未建立。";
inline constexpr const char* kTlsBadPin =
    "设置中的证书指纹（fingerprint）不是 SHA-256 指纹：应为 64 个十六进制数字，可用冒号分隔。";
inline constexpr const char* kTlsPinMismatch =
    "服务器证书的指纹与设置中的指纹（fingerprint）不符。";
inline constexpr const char* kTlsUntrusted = "服务器的证书不受信任";
inline std::string TlsFingerprintIs(const std::string& fingerprint) {
  return "证书的 SHA-256 指纹：" + fingerprint;
}
// Why Windows did not trust a certificate, in our words; the system's text follows where it
// has one.
inline constexpr const char* kCertUntrustedRoot =
    "签发证书的根证书不在 Windows 的受信任列表中（例如自签名证书）";
inline constexpr const char* kCertNoIssuer = "找不到证书的签发者";
inline constexpr const char* kCertNameMismatch = "证书上的名称与设置中的服务器地址不符";
inline constexpr const char* kCertExpired = "证书已过期或尚未生效";
inline constexpr const char* kCertWrongUsage = "此证书不能用于服务器";
inline constexpr const char* kCertRevoked = "证书已被吊销";
// A certificate found revoked: its own failure, never one to confirm or pin.
inline constexpr const char* kTlsRevoked =
    "服务器的证书已被签发机构吊销，不能再使用。这通常表示证书已泄露或被他人冒用，"
    "请不要继续使用这个服务器，并与服务单位联系";
// Windows 7 without the update that lets a program keep DLL loads to the system folder.
inline constexpr const char* kTlsNeedsKB2533623 =
    "这台电脑的 Windows 7 缺少更新 KB2533623，无法保证加密连接（TLS）所用的系统组件只从系统文件夹"
    "加载，因此不使用 TLS，什么也没有发送。请先安装 Windows 更新 KB2533623，然后再试。";
inline constexpr const char* kCertBadSignature = "证书的签名无效";
inline constexpr const char* kTlsUnknownReason = "Windows 没有说明原因";
// A Windows error code, after the reason.
inline std::string TlsErrorCode(const std::string& hex) { return "（错误代码 " + hex + "）"; }

}  // namespace autoreg::net_texts
