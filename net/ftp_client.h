// FtpSession: one control connection to an FTP server, its login, and transfers in active mode
// (the client listens and announces the port with PORT, or EPRT over IPv6) or passive mode
// (PASV, or EPSV over IPv6: the client connects). The downloader the rest of the tool calls, TFtp
// with its instance FtpClient (ftp/UFtp.h), drives one of these. Texts are UTF-8 here; user name,
// password and file names go on the wire in the system's ANSI code page, and the server's reply
// texts come back from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/data_sink.h"
#include "net/ftp_reply.h"
#include "net/socket.h"
#include "net/tls.h"

namespace autoreg::net {

// The data connection of a transfer could not be made: PORT, EPRT, PASV or EPSV refused, 425, no
// connection from the server in time, a 227 we cannot read, or our connection to the port it
// named failed. The downloader may try the other mode on it.
class EDataConnection : public Exception {
 public:
  EDataConnection(const std::string& message, bool timedOut, int code = 0)
      : Exception(message), TimedOut(timedOut), Code(code) {}
  bool TimedOut;
  int Code;  // the server's reply when it refused (PORT, PASV, 425), else 0
};

// A data connection under TLS that the server refused because it did not resume the control
// connection's TLS session (vsftpd's 522 with require_ssl_reuse=YES, proftpd's 425 without
// TLSOptions NoSessionReuseRequired). Another mode does not help.
class ETlsSessionNotResumed : public EDataConnection {
 public:
  ETlsSessionNotResumed(const std::string& message, int code)
      : EDataConnection(message, false, code) {}
};

// The server answered a command with a reply outside the accepted set. The message is the
// reply's text as a box may show it (ServerText).
class EReply : public Exception {
 public:
  EReply(const std::string& message, int code) : Exception(message), Code(code) {}
  int Code;
};

// The server would not begin TLS (its answer to AUTH TLS was not 234), or said something in
// clear after agreeing to. Nothing was sent after it: no user name, no password.
class ETlsRefused : public Exception {
 public:
  ETlsRefused(const std::string& message, int code) : Exception(message), Code(code) {}
  int Code;
};

class FtpSession {
 public:
  FtpSession();
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  std::string Host;
  uint16_t Port = 21;
  std::string Username;
  std::string Password;

  // Time limits in milliseconds. A user on a slow line waits a minute for a reply or for the
  // server's data connection (as curl does), and half a minute for the connection itself.
  int ConnectTimeout = 30000;
  // A command's final reply must have come this long after the command was sent, however many
  // 1xx replies come first; so must the greeting after the connection. Also each send.
  int ReplyTimeout = 60000;
  int AcceptTimeout = 60000;  // the server's data connection, once it has said it will open it
  int ReadTimeout = 60000;    // each read on a data connection
  // A transfer must bring at least StallMinimum bytes in every StallWindow ms: a server that
  // sends a byte now and then cannot hold the tool for ever.
  int StallWindow = 60000;
  size_t StallMinimum = 1024;

  // Passive mode: PASV before each transfer, and we connect to the server. Off: active mode,
  // the exchange byte for byte as it has always been.
  bool Passive = false;

  // FTP over TLS (explicit): AUTH TLS right after the greeting, then the handshake and the
  // certificate check, and only then USER and PASS; PBSZ 0 and PROT P after the login, and
  // every data connection in TLS too, resuming the control connection's session. It never
  // goes on in clear: a refusal or a failed check ends the connection.
  bool Tls = false;
  // The SHA-256 fingerprint (NormalizeFingerprint's form) the server's certificate must have;
  // "": Windows' trust store and the host name decide.
  std::string Fingerprint;

  // The exchange as it happens, for the run's record: every line sent ("> ") and received
  // ("< "), the connections made and the bytes a transfer brought, in UTF-8. Called on the
  // thread that runs the exchange. A password is never handed to it.
  std::function<void(const std::string&)> Trace;

  // Opens the control connection and logs in: greeting 220 (after any 1xx), [AUTH TLS 234 and
  // the handshake,] USER (230, or 331 and PASS 230), [PBSZ 0 200, PROT P 200,] TYPE I 200,
  // SYST 200/215/500. On any failure the connection is closed again.
  void Connect();
  bool Connected() const { return control_.Valid(); }
  // Whether the last control connection made went over IPv6; it stays so after it closes.
  bool OverIPv6() const { return overIPv6_; }
  // Closes the control connection without sending QUIT.
  void Disconnect();

  // NLST of the name (blanks trimmed at both ends) into lines; of the current directory when
  // the name is empty.
  void List(const std::string& name, std::vector<std::string>& lines);
  // SIZE of the name: returns when the server answers 213, raises EReply with its code
  // otherwise.
  void Size(const std::string& name);
  // Whether a data connection of this control connection was made and its transfer ended
  // as the server confirmed (data, or the end of an empty list, came through it).
  bool DataConnectionProven() const { return dataProven_; }
  // RETR of the name, every byte into sink. When the server announced the size in its 1xx
  // reply ("(65536 bytes)"), fewer bytes than that are a failure.
  void Get(const std::string& name, DataSink& sink);

 private:
  class ControlStream;

  using TimePoint = std::chrono::steady_clock::time_point;

  TimePoint ReplyDeadline() const;
  void Send(const std::string& line);
  // The control connection's bytes, through TLS once it has begun.
  size_t ReadControl(char* buffer, size_t size, int timeoutMs);
  void StartTls();
  void Note(const std::string& text) const {
    if (Trace) Trace(text);
  }
  // The next reply, which must be complete by the deadline.
  FtpReply ReadReply(TimePoint deadline);
  FtpReply Command(const std::string& line, std::initializer_list<int> accepted);
  void Transfer(const std::string& command, DataSink& sink, bool checkSize);
  Socket OpenPassive();
  FtpReply AwaitPreliminary(TimePoint deadline);
  Socket AwaitDataConnection(Socket& listener, TimePoint replyDeadline,
                             std::unique_ptr<FtpReply>* preliminary,
                             std::unique_ptr<FtpReply>* early);
  // Every byte of the data connection into sink; received counts what came, also when it
  // fails half-way.
  void ReceiveAll(Socket& data, TlsStream* tls, DataSink& sink, unsigned long long& received);
  // Until the first byte of data (or its end) comes, the control connection is watched too:
  // a server that refuses the connection it took (425) says so there and sends nothing.
  // Returns that reply when it is the transfer's end; raises for any other.
  std::unique_ptr<FtpReply> AwaitDataOrReply(Socket& data);
  // After a TLS data connection failed: the server's reply, if it comes at once, tells
  // whether it refused an unresumed session. Raises ETlsSessionNotResumed then.
  void CheckSessionRefusal(const TlsStream* tls);
  // Raises ETlsSessionNotResumed for a reply that refuses a TLS data connection: 522, or
  // 425/426 to one whose session was not resumed.
  void ThrowIfSessionRefused(const FtpReply& reply, bool resumed);

  Socket control_;
  // With Tls: the session's context (shared by its data connections) and the control
  // connection's TLS, once the handshake has been made.
  std::unique_ptr<TlsContext> tlsContext_;
  std::unique_ptr<TlsStream> controlTls_;
  std::unique_ptr<ControlStream> stream_;
  std::unique_ptr<ReplyReader> reader_;
  // A transfer given up before its final reply came: that reply may still arrive, and is
  // not the answer to the next command.
  bool replyOwed_ = false;
  bool overIPv6_ = false;
  // The password's bytes as they go on the wire: a reply line that holds them is withheld.
  std::string sentPassword_;
  bool dataProven_ = false;
};

// A server's text as a box may show it: taken as UTF-8 when it is valid UTF-8 (RFC 2640),
// else decoded from the ANSI code page; terminal colour sequences (ESC [ ... m) and control
// characters other than CR and LF removed, line breaks and blanks at the end dropped, and at
// most kMaxServerText characters (a longer text ends in "…" at that length, with no stop or
// blank before it).
inline constexpr size_t kMaxServerText = 512;
std::string ServerText(const std::string& wire);
// Bytes from the server as UTF-8: themselves when they are valid UTF-8, else decoded from the
// ANSI code page.
std::string DecodeServerBytes(const std::string& wire);

// The failure a reply outside the accepted set becomes: its text as ServerText gives it.
EReply ReplyFailure(const FtpReply& reply);

// The six numbers of a PORT command for an endpoint: "127,0,0,1,4,1".
std::string PortArgument(const Endpoint& ep);

// The port a 227 reply names ("227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)"): the first
// six comma-separated numbers in its text, each 0 to 255, with a port that is not 0. The
// address is not returned: we connect to the server we already talk to, wherever the reply
// points. Raises EDataConnection for anything else.
uint16_t PassivePort(const FtpReply& reply);

// The argument of EPRT for an endpoint: "|2|::1|1025|" ("|1|...|" for IPv4).
std::string ExtendedPortArgument(const Endpoint& ep);

// The port a 229 reply names ("229 Entering Extended Passive Mode (|||6446|)"): the same
// printable delimiter four times around a port from 1 to 65535. We connect to the server we
// talk to. Raises EDataConnection for anything else.
uint16_t ExtendedPassivePort(const FtpReply& reply);

// The size a 1xx reply announces ("... (65536 bytes)"), or -1 when it names none.
long long AnnouncedSize(const FtpReply& reply);

}  // namespace autoreg::net
