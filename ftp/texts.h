// Every text of the downloader that the user may see. One place, so "what does the user read
// when the download fails" has one answer (the network layer's own texts are in net/texts.h).
// A failure takes a lead, causes, and advice (common/failure.h): the advice names what only the
// provider's staff can change, a key of autoreg.ini or a server's setting, and so never goes
// into the taxpayer's box; leads and causes never name one.
#pragma once

#include <string>

namespace autoreg::ftp_texts {

// The text every failure to connect starts with, and every failure of the question whether
// the file is on the server, other than the server's answer that it is not.
inline constexpr const char* kConnectFailure = "远程服务器连接失败，请检查网络或稍候再试。";

// The leads of the other steps. Each box starts with one of them (or the connect-failure
// text); what the server said, or the wait that ran out, follows after kPartSeparator.
inline constexpr const char* kLoginRefused = "远程服务器不接受用户名或密码。";
inline constexpr const char* kCheckLogin =
    "请核对设置文件 autoreg.ini 中 [ftp] 节的 user 和 password，或与服务单位联系。";
// Logged in, but the data connection (for the question about the file) could not be made.
inline constexpr const char* kDataConnectionFailure =
    "已连接并登录服务器，但无法与服务器建立数据连接。";
// The server demands FTP over TLS and the settings say tls=off: it said so at the login.
inline constexpr const char* kTlsRequired =
    "服务器要求加密连接（FTP over TLS），而设置中没有打开加密。";
inline constexpr const char* kTurnTlsOn =
    "请在设置文件 autoreg.ini 的 [ftp] 节中写上 tls=explicit 后再试。";
// The server's certificate did not pass the check (any reason), or the TLS handshake failed.
// Either way nothing of the login was sent.
inline constexpr const char* kCertificateRejected =
    "服务器的证书没有通过检查，为保护密码，没有发送用户名和密码。";
inline constexpr const char* kCertificateAdvice =
    "服务单位须提供与设置中服务器地址相符、由受信任机构签发的证书，或把证书的 SHA-256 "
    "指纹告诉您，写入 autoreg.ini 的 [ftp] 节（fingerprint=指纹）。";
inline constexpr const char* kTlsHandshakeFailure =
    "无法与服务器建立加密连接（TLS 握手失败），没有发送用户名和密码。请与服务单位联系，"
    "请其检查服务器的 TLS 设置和证书。";
// The same after the login, on a data connection: the user name and password went out on the
// encrypted control connection. A data connection's certificate that fails the check is not
// the one the control connection showed, so it is never offered for pinning.
inline constexpr const char* kDataTlsFailure =
    "已登录服务器（用户名和密码已在加密的连接中发送），但数据连接的加密（TLS）没有建立，"
    "下载已停止，本机原有的注册文件没有改动。请与服务单位联系，请其检查服务器数据连接的 TLS 设置。";
inline constexpr const char* kDataCertificateRejected =
    "已登录服务器（用户名和密码已在加密的连接中发送），但服务器在数据连接上出示的证书没有通过检查，"
    "与登录时的证书不同，可能有人冒充服务器。下载已停止，本机原有的注册文件没有改动。"
    "请不要把下面的指纹写入设置文件，请与服务单位联系。";
inline constexpr const char* kRetrieveFailure =
    "从远程服务器下载注册文件失败，请稍候再试；多次出现请与服务单位联系。本机原有的注册文件没有改动"
    "。";

// The server would not begin TLS when the settings ask for it (AUTH TLS refused, or clear
// text after its 234): nothing of the login was sent.
inline constexpr const char* kTlsNotStarted =
    "服务器没有按设置开始加密连接，为保护密码，没有发送用户名和密码。这不是网络问题，"
    "稍候再试也不会好转：请与服务单位联系，确认服务器是否支持加密连接（FTP over TLS）。";
// The server's replies break the FTP protocol (a flood of 1xx, an over-long reply or line,
// something that is no reply, a 1xx where an answer is due).
inline constexpr const char* kServerBrokeProtocol =
    "远程服务器的应答不符合 FTP "
    "协议，更新无法进行。这不是网络问题，稍候再试也不会好转，请与服务单位"
    "联系。";
// After the text of a certificate a trusted authority issued for another name than the host
// in the settings: the fingerprint is not the fix.
inline constexpr const char* kCertificateForAnotherName =
    "这张证书由受信任的机构签发，但它是签发给另一个名称的。";
inline constexpr const char* kCheckHostName =
    "请核对 autoreg.ini 的 [ftp] 节中 host "
    "是否写成了证书上的服务器名称，或请服务单位换用与服务器地址相符的证书；不要把上面的指纹写入设置"
    "文件。";

// Causes that the server's words alone would not make clear; each is followed by those words.
inline constexpr const char* kServerBusy = "服务器繁忙或正在关闭连接（421），请稍后再试。";
inline constexpr const char* kActiveDataConnection =
    "服务器无法与本机建立主动方式的数据连接（本机可能在路由器或防火墙后面）。";
inline constexpr const char* kTryPassive =
    "请在设置文件 autoreg.ini 的 [ftp] 节中设置 mode=passive（或 mode=auto）后再试。";
// Active mode: the data connection came from another address than the server's.
inline constexpr const char* kForeignDataConnection =
    "连入本机的数据连接不是来自服务器的地址，为安全起见已拒绝。";
inline constexpr const char* kTryPassiveOrCall =
    "请在设置文件 autoreg.ini 的 [ftp] 节中设置 mode=passive（或 mode=auto）后再试；"
    "仍不行请与服务单位联系。";
inline constexpr const char* kPassiveDataConnection = "无法与服务器建立被动方式的数据连接。";
inline constexpr const char* kTryActiveOrCall =
    "请在设置文件 autoreg.ini 的 [ftp] 节中设置 "
    "mode=active（或 mode=auto）后再试；仍不行请与服务单位联系。";
inline constexpr const char* kNoDataConnection =
    "主动方式和被动方式的数据连接都无法建立，请检查防火墙设置，或与服务单位联系。";
// A data connection under TLS refused because it did not resume the control connection's TLS
// session. On Windows the tool resumes it; where it cannot, the server's setting decides.
inline constexpr const char* kTlsSessionNotResumed =
    "服务器拒绝了加密的数据连接：它要求数据连接沿用控制连接的 TLS 会话，而这次没有沿用。"
    "请与服务单位联系：服务器可以关闭这项要求。";
// For the provider's staff: the server's own setting that lifts that demand.
inline constexpr const char* kSessionReuseSetting =
    "服务器上关闭这项要求的设置：vsftpd 为 require_ssl_reuse=NO，proftpd 为 TLSOptions "
    "NoSessionReuseRequired。";

// The server sends more than any registration file holds; the transfer is stopped.
inline std::string FileTooLarge(unsigned long long limit) {
  constexpr unsigned long long kMiB = 1024 * 1024;
  const std::string size =
      limit % kMiB == 0 ? std::to_string(limit / kMiB) + " MB" : std::to_string(limit) + " 字节";
  return "服务器发送的注册文件超过 " + size +
         "，不是正常的注册文件，下载已停止。本机原有的注册文件没有改动，请与服务单位联系。";
}

// File failures: "<what>“<path>”。" and the system's reason.
inline constexpr const char* kCannotCreate = "无法创建文件";
inline constexpr const char* kCannotWrite = "无法写入文件";
// The registration file's name leads to a pipe or a device, not to a file on disk.
inline constexpr const char* kNotADiskFile =
    "这个名称指向的不是磁盘上的普通文件，为安全起见不予写入。";
// The registration file's folder was swapped (for a link or junction to somewhere else) while
// the download ran: the tool stops before removing or putting anything in place.
inline std::string FolderReplaced(const std::string& path) {
  return "注册文件“" + path +
         "”所在的文件夹在更新过程中被替换或被改为指向别处（链接或联接点）。为安全起见更新已停止，"
         "没有在别处删除或写入任何文件，本机原有的注册文件没有改动。请检查是谁改动了这个文件夹。";
}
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

// The [ftp] tls and fingerprint settings.
inline std::string BadTls(const std::string& value) {
  return "设置文件中 [ftp] 节的 tls 只能是 off 或 explicit，现在是“" + value + "”。";
}
inline std::string BadFingerprint(const std::string& value) {
  return "设置文件中 [ftp] 节的 fingerprint 不是 SHA-256 指纹（应为 64 "
         "个十六进制数字，可用冒号分隔），"
         "现在是“" +
         value + "”。";
}
inline constexpr const char* kFingerprintWithoutTls =
    "设置文件中 [ftp] 节写了 fingerprint，但 tls 不是 explicit：不加密时证书指纹不起作用。"
    "请同时写上 tls=explicit，或删去 fingerprint。";
// After the text of a certificate that did not pass, which shows its fingerprint, when the
// settings name none.
inline constexpr const char* kConfirmFingerprint = "请向服务商核实这个指纹。";
inline constexpr const char* kPinFingerprint =
    "核实无误后，可以把它写入 autoreg.ini 的 [ftp] 节：fingerprint=指纹。";
// After the text of a certificate that does not have the fingerprint the settings name: the
// one shown may be someone else's, so it is not to be written anywhere.
inline constexpr const char* kWrongCertificate =
    "服务器出示的证书不是设置中指定的那一张，可能有人冒充服务器。请不要把上面的指纹写入设置文件，"
    "请向服务单位索取正确的证书指纹。";

}  // namespace autoreg::ftp_texts
