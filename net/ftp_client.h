// FtpSession: one control connection to an FTP server, its login, and transfers in active mode
// (the client listens and announces the port with PORT, or EPRT over IPv6) or passive mode
// (PASV, or EPSV over IPv6: the client connects). The downloader the rest of the tool calls
// (ftp/downloader.h) makes one for each exchange. Texts are UTF-8 here; user name, password and
// file names go on the wire in the system's ANSI code page, and the server's reply texts come back
// from it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "net/data_sink.h"
#include "net/deadline.h"
#include "net/failure.h"
#include "net/ftp_reply.h"
#include "net/socket.h"
#include "net/stream.h"
#include "net/tls.h"

namespace autoreg::net {

// The server a session logs in to, and as whom: what the settings name, fixed for the life of
// the session. The port is FTP's own; only tests point it elsewhere.
struct FtpServer {
  std::string host;
  uint16_t port = 21;
  std::string user;
  std::string password;  // never shown, logged or put into a message
  // FTP over TLS (explicit): AUTH TLS right after the greeting, then the handshake and the
  // certificate check, and only then USER and PASS; PBSZ 0 and PROT P after the login, and
  // every data connection in TLS too, resuming the control connection's session. It never
  // goes on in clear: a refusal or a failed check ends the connection.
  bool tls = false;
  // The SHA-256 fingerprint (NormalizeFingerprint's form) the server's certificate must have;
  // "": Windows' trust store and the host name decide.
  std::string fingerprint;
};

// How a session's data connections are made. Active: we listen and announce the port, the
// exchange byte for byte as it has always been. Passive: PASV before each transfer, and we
// connect to the server.
enum class DataConnections { Active, Passive };

// Time limits in milliseconds. A user on a slow line waits a minute for a reply or for the
// server's data connection (as curl does), and half a minute for the connection itself.
struct FtpTimeLimits {
  int connectTimeout = 30000;
  // A command's final reply must have come this long after the command was sent, however many
  // 1xx replies come first; so must the greeting after the connection. Also each send.
  int replyTimeout = 60000;
  int acceptTimeout = 60000;  // the server's data connection, once it has said it will open it
  int readTimeout = 60000;    // each read on a data connection
  // A transfer must bring at least stallMinimum bytes in every stallWindow ms: a server that
  // sends a byte now and then cannot hold the tool for ever.
  int stallWindow = 60000;
  size_t stallMinimum = 1024;
};

// The exchange as it happens, for the run's record: every line sent ("> ") and received
// ("< "), the connections made and the bytes a transfer brought, in UTF-8. Called on the
// thread that runs the exchange. A password is never handed to it.
using FtpTrace = std::function<void(const std::string&)>;

// Every failure of a session is an NetFailure (net/failure.h): the kind says what went wrong,
// Code() the server's reply behind it. What a session is made with stays as it was made: a
// change of server or of mode is a new session.
class FtpSession {
 public:
  FtpSession(FtpServer server, DataConnections data, FtpTimeLimits limits = {},
             FtpTrace trace = nullptr);
  ~FtpSession();
  FtpSession(const FtpSession&) = delete;
  FtpSession& operator=(const FtpSession&) = delete;

  bool Passive() const { return passive_; }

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
  // SIZE of the name: returns when the server answers 213, raises a Reply failure with its
  // code otherwise.
  void Size(const std::string& name);
  // Whether a data connection of this control connection was made and its transfer ended
  // as the server confirmed (data, or the end of an empty list, came through it).
  bool DataConnectionProven() const { return dataProven_; }
  // RETR of the name, every byte into sink. When the server announced the size in its 1xx
  // reply ("(65536 bytes)"), the sink hears it first (sink.Announced), and a transfer that
  // brings fewer bytes or more is a failure.
  void Get(const std::string& name, DataSink& sink);

 private:
  class ControlStream;

  // A transfer's data connection once it is made, and the replies that came on the control
  // connection meanwhile.
  struct OpenedData {
    Socket socket;
    std::optional<FtpReply> preliminary;  // the 1xx that began the transfer
    std::optional<FtpReply> closing;      // its final reply, when it came before any data
  };

  Deadline ReplyDeadline() const;
  void Send(const std::string& line);
  void StartTls();
  void Note(const std::string& text) const {
    if (trace_) trace_(text);
  }
  // The next reply, which must be complete by the deadline.
  FtpReply ReadReply(Deadline deadline);
  // Sends a command and reads its reply, passing over the late end of a transfer given up
  // before; the reply is not judged.
  FtpReply Ask(const std::string& line, std::initializer_list<int> accepted);
  // Ask, and a reply outside accepted raises a failure of the kind refusal.
  FtpReply Command(const std::string& line, std::initializer_list<int> accepted,
                   NetFailureKind refusal = NetFailureKind::Reply);
  void Transfer(const std::string& command, DataSink& sink, bool checkSize);
  // Passive mode: PASV (EPSV), our connection to the port it names, then the command and its
  // 1xx reply.
  OpenedData OpenPassive(const std::string& command);
  // Active mode: we listen, PORT (EPRT), the command, then the server's connection and its
  // 1xx reply in whichever order they come.
  OpenedData OpenActive(const std::string& command);
  FtpReply AwaitPreliminary(Deadline deadline);
  // The server's connection to the listener, with the 1xx reply if it came first, and the
  // final reply if the server was done before its connection was taken.
  OpenedData AwaitDataConnection(Socket& listener, Deadline replyDeadline);
  // The final reply of a transfer that came before its data was read: it must be a success.
  FtpReply AwaitClosing();
  // Every byte of the data connection into sink; received counts what came, also when it
  // fails half-way.
  void ReceiveAll(Stream& data, DataSink& sink, unsigned long long& received);
  // Until the first byte of data (or its end) comes, the control connection is watched too:
  // a server that refuses the connection it took (425) says so there and sends nothing.
  // Returns that reply when it is the transfer's end; raises for any other.
  std::optional<FtpReply> AwaitDataOrReply(Socket& data);
  // After a TLS data connection failed: the server's reply, if it comes at once, tells
  // whether it refused an unresumed session. Raises TlsSessionNotResumed then.
  void CheckSessionRefusal(const TlsStream* tls);
  // Raises TlsSessionNotResumed for a reply that refuses a TLS data connection: 522, or
  // 425/426 to one whose session was not resumed.
  void ThrowIfSessionRefused(const FtpReply& reply, bool resumed);

  const FtpServer server_;
  const bool passive_;
  const FtpTimeLimits limits_;
  const FtpTrace trace_;

  Socket control_;
  // With TLS: the session's context (shared by its data connections) and the control
  // connection's TLS, once the handshake has been made.
  std::unique_ptr<TlsContext> tlsContext_;
  std::unique_ptr<TlsStream> controlTls_;
  // The control connection's bytes: the socket, or its TLS once that has begun.
  Stream* controlStream_ = &control_;
  std::unique_ptr<ControlStream> stream_;
  std::unique_ptr<ReplyReader> reader_;
  // A transfer given up before its final reply came: that reply may still arrive, and is
  // not the answer to the next command.
  bool replyOwed_ = false;
  bool overIPv6_ = false;
  // The password's bytes as they go on the wire: a reply line that holds them is withheld.
  std::string sentPassword_;
  std::string sentPasswordUtf8_;  // the same text in UTF-8, as a server may repeat it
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

// The failure a reply outside the accepted set becomes: its text as ServerText gives it, its
// code, and the kind (a Reply, unless the reply refused a data connection or TLS).
NetFailure ReplyFailure(const FtpReply& reply, NetFailureKind kind = NetFailureKind::Reply);

// The six numbers of a PORT command for an endpoint: "127,0,0,1,4,1".
std::string PortArgument(const Endpoint& ep);

// The port a 227 reply names ("227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)"): the first
// six comma-separated numbers in its text, each 0 to 255, with a port that is not 0. The
// address is not returned: we connect to the server we already talk to, wherever the reply
// points. Raises a DataConnection failure for anything else.
uint16_t PassivePort(const FtpReply& reply);

// The argument of EPRT for an endpoint: "|2|::1|1025|" ("|1|...|" for IPv4).
std::string ExtendedPortArgument(const Endpoint& ep);

// The port a 229 reply names ("229 Entering Extended Passive Mode (|||6446|)"): the same
// printable delimiter four times around a port from 1 to 65535. We connect to the server we
// talk to. Raises a DataConnection failure for anything else.
uint16_t ExtendedPassivePort(const FtpReply& reply);

// The size a 1xx reply announces ("... (65536 bytes)"), or -1 when it names none.
long long AnnouncedSize(const FtpReply& reply);

}  // namespace autoreg::net
