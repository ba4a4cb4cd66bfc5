#include "net/ftp_client.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "common/codepage.h"
#include "common/scoped.h"
#include "common/text.h"
#include "net/name_list.h"
#include "net/secret_echo.h"
#include "net/texts.h"

namespace autoreg::net {
namespace {

const std::initializer_list<int> kPreliminary = {125, 150, 154};
const std::initializer_list<int> kTransferDone = {225, 226, 250};
// Replies that may still come for a transfer we gave up on; none answers PASV or PORT.
const std::initializer_list<int> kLateTransferReplies = {225, 226, 250, 425, 426, 450, 451, 550};

// A name list holds the names matching one file name; anything near this size is not one.
constexpr size_t kMaxNameList = 4 * 1024 * 1024;
constexpr size_t kDataBuffer = 256 * 1024;
// A server's connection that completed before it said the transfer was done is in the listen
// queue by the time its reply is read; a moment's look finds it.
constexpr int kQueuedConnectionMs = 1000;

bool IsOneOf(int code, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), code) != set.end();
}

bool IsPreliminary(int code) { return code >= 100 && code < 200; }

// A server may say "wait" a few times before it answers; one that says it again and again
// would fill the record and the memory within the reply's time, so past a few it is taken as
// the protocol error it is.
constexpr int kMaxPreliminary = 8;

void CountPreliminary(int& seen) {
  if (++seen > kMaxPreliminary)
    throw NetFailure(NetFailureKind::Protocol, net_texts::kTooManyPreliminary);
}

std::string Seconds(int ms) {
  return DurationText(std::chrono::milliseconds(ms), DurationForm::Shortest);
}

// A wait of the exchange that ran out, said as that wait with its whole limit.
NetFailure TimedOut(const char* what, int ms) {
  return NetFailure(NetFailureKind::TimedOut, net_texts::TimedOut(what, Seconds(ms)));
}

// Runs one wait of the exchange. When it runs out of time, the failure says which wait it was
// and its whole limit, not what the socket or TLS underneath would say of their part in it.
template <typename Wait>
auto Within(const char* what, int limitMs, Wait&& wait) -> decltype(wait()) {
  try {
    return wait();
  } catch (const NetFailure& e) {
    if (e.Kind() != NetFailureKind::TimedOut) throw;
    throw TimedOut(what, limitMs);
  }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A command line's verb, as the user may read it ("USER"); never its argument (a password).
std::string Verb(const std::string& line) { return line.substr(0, line.find(' ')); }

// What goes on the wire for a text of ours. A line break would end the command early and
// let the rest run as a command of its own, so it is refused before anything is sent.
std::string WireText(const std::string& utf8, const char* what) {
  if (utf8.find_first_of("\r\n") != std::string::npos)
    throw NetFailure(NetFailureKind::Local, net_texts::LineBreakIn(what));
  return Utf8ToCodePage(AnsiCodePage(), utf8);
}

class StringSink : public DataSink {
 public:
  void Write(const char* data, size_t size) override {
    if (text.size() + size > kMaxNameList)
      throw NetFailure(NetFailureKind::Protocol, net_texts::kNameListTooLong);
    text.append(data, size);
  }
  std::string text;
};

}  // namespace

// The control connection as the reply parser's stream. Every read ends by the deadline of
// the reply being read: a server that sends a byte now and then, or one 1xx reply after
// another, cannot stretch the wait for a command's answer.
class FtpSession::ControlStream : public ByteStream {
 public:
  ControlStream(FtpSession& session, int timeoutMs) : session_(session), timeoutMs_(timeoutMs) {}
  void SetDeadline(Deadline deadline) { deadline_ = deadline; }
  size_t Read(char* buffer, size_t size) override {
    if (deadline_.Passed()) throw TimedOut(net_texts::kWaitReply, timeoutMs_);
    return Within(net_texts::kWaitReply, timeoutMs_,
                  [&] { return session_.controlStream_->Read(buffer, size, deadline_); });
  }

 private:
  FtpSession& session_;
  int timeoutMs_;
  Deadline deadline_ = Deadline::AfterMs(0);
};

namespace {

// C0 controls, DEL and C1 controls (U+0080 to U+009F), except CR and LF; and the controls
// of the writing direction (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to U+2069),
// with which a server's text could show in a box in another order than it was sent.
bool IsControl(const std::string& s, size_t i, size_t length) {
  const unsigned char c = static_cast<unsigned char>(s[i]);
  if (length == 1) return (c < 0x20 && c != '\r' && c != '\n') || c == 0x7F;
  const unsigned char c1 = static_cast<unsigned char>(s[i + 1]);
  if (length == 2) return (c == 0xC2 && c1 < 0xA0) || (c == 0xD8 && c1 == 0x9C);
  if (length != 3 || c != 0xE2) return false;
  const unsigned char c2 = static_cast<unsigned char>(s[i + 2]);
  return (c1 == 0x80 && (c2 == 0x8E || c2 == 0x8F || (c2 >= 0xAA && c2 <= 0xAE))) ||
         (c1 == 0x81 && c2 >= 0xA6 && c2 <= 0xA9);
}

}  // namespace

namespace {

// The length of a terminal control sequence (ESC [ parameters final) starting at i, or 0.
size_t ControlSequenceLength(const std::string& s, size_t i) {
  if (s[i] != '\x1b' || i + 1 >= s.size() || s[i + 1] != '[') return 0;
  size_t j = i + 2;
  while (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x20 &&
         static_cast<unsigned char>(s[j]) <= 0x3F)
    ++j;
  if (j < s.size() && static_cast<unsigned char>(s[j]) >= 0x40 &&
      static_cast<unsigned char>(s[j]) <= 0x7E)
    return j + 1 - i;
  return 0;
}

// Whether the text ends in something a cut leaves dangling before its ellipsis.
bool EndsInStopOrBlank(const std::string& s) {
  if (s.empty()) return false;
  const char c = s.back();
  if (c == '.' || c == ' ' || c == '\r' || c == '\n') return true;
  return s.size() >= 3 && s.compare(s.size() - 3, 3, "。") == 0;
}

}  // namespace

std::string DecodeServerBytes(const std::string& wire) {
  return IsValidUtf8(wire) ? wire : CodePageToUtf8(AnsiCodePage(), wire);
}

std::string ServerText(const std::string& wire) {
  std::string utf8 = DecodeServerBytes(wire);
  while (!utf8.empty() && (utf8.back() == '\r' || utf8.back() == '\n' || utf8.back() == ' '))
    utf8.pop_back();
  std::string out;
  std::vector<size_t> starts;  // where each character kept begins in out
  bool cut = false;
  for (size_t i = 0; i < utf8.size();) {
    if (const size_t sequence = ControlSequenceLength(utf8, i)) {
      i += sequence;
      continue;
    }
    const size_t length = NextUtf8(utf8, i).length;
    if (!IsControl(utf8, i, length)) {
      if (starts.size() == kMaxServerText) {
        // One character more than a box takes: the last one kept gives way to the ellipsis.
        out.resize(starts.back());
        starts.pop_back();
        cut = true;
        break;
      }
      starts.push_back(out.size());
      out.append(utf8, i, length);
    }
    i += length;
  }
  // The line break that ends every reply (and a stop or blank before a cut) would show as an
  // empty last line, or as a stop after the ellipsis.
  while (!starts.empty() &&
         (cut ? EndsInStopOrBlank(out)
              : (out.back() == '\r' || out.back() == '\n' || out.back() == ' '))) {
    out.resize(starts.back());
    starts.pop_back();
  }
  return cut ? out + "…" : out;
}

NetFailure ReplyFailure(const FtpReply& reply, NetFailureKind kind) {
  return NetFailure(kind, ServerText(reply.Text()), reply.code);
}

std::string PortArgument(const Endpoint& ep) {
  const uint32_t a = ep.address;
  return std::to_string(a >> 24) + "," + std::to_string((a >> 16) & 255) + "," +
         std::to_string((a >> 8) & 255) + "," + std::to_string(a & 255) + "," +
         std::to_string(ep.port >> 8) + "," + std::to_string(ep.port & 255);
}

std::string ExtendedPortArgument(const Endpoint& ep) {
  return std::string(ep.v6 ? "|2|" : "|1|") + ep.AddressText() + "|" + std::to_string(ep.port) +
         "|";
}

uint16_t ExtendedPassivePort(const FtpReply& reply) {
  const std::string text = reply.Text();
  const auto bad = [&] {
    // A server that answers nonsense will answer it again: not one to wait for.
    return NetFailure(NetFailureKind::DataConnection,
                      net_texts::kBadExtendedPassiveReply + ServerText(text))
        .Final();
  };
  // "(<d><d><d><port><d>)": the delimiter is any printable character but a digit, the same
  // one four times; the port is the only field a server fills in.
  const size_t open = text.find('(');
  if (open == std::string::npos || open + 6 > text.size()) throw bad();
  const char d = text[open + 1];
  if (d < 33 || d > 126 || IsDigit(d) || text[open + 2] != d || text[open + 3] != d) throw bad();
  size_t i = open + 4;
  unsigned port = 0;
  size_t digits = 0;
  while (i < text.size() && IsDigit(text[i]) && digits < 6) {
    port = port * 10 + static_cast<unsigned>(text[i++] - '0');
    ++digits;
  }
  if (digits == 0 || digits > 5 || port == 0 || port > 65535) throw bad();
  if (i + 1 >= text.size() || text[i] != d || text[i + 1] != ')') throw bad();
  return static_cast<uint16_t>(port);
}

uint16_t PassivePort(const FtpReply& reply) {
  const std::string text = reply.Text();
  const auto bad = [&] {
    return NetFailure(NetFailureKind::DataConnection,
                      net_texts::kBadPassiveReply + ServerText(text))
        .Final();
  };
  size_t i = 0;
  while (i < text.size() && !IsDigit(text[i])) ++i;
  unsigned numbers[6];
  for (int n = 0; n < 6; ++n) {
    if (n > 0) {
      if (i >= text.size() || text[i] != ',') throw bad();
      ++i;
    }
    size_t digits = 0;
    unsigned value = 0;
    while (i < text.size() && IsDigit(text[i]) && digits < 4) {
      value = value * 10 + static_cast<unsigned>(text[i++] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) throw bad();
    numbers[n] = value;
  }
  const unsigned port = numbers[4] * 256 + numbers[5];
  if (port == 0) throw bad();
  return static_cast<uint16_t>(port);
}

long long AnnouncedSize(const FtpReply& reply) {
  const std::string text = AsciiLower(reply.Text());
  for (size_t open = text.find('('); open != std::string::npos; open = text.find('(', open + 1)) {
    size_t i = open + 1;
    long long size = 0;
    size_t digits = 0;
    while (i < text.size() && IsDigit(text[i]) && digits < 18) {
      size = size * 10 + (text[i++] - '0');
      ++digits;
    }
    if (digits == 0 || (i < text.size() && IsDigit(text[i]))) continue;
    if (text.compare(i, 7, " bytes)") == 0 || text.compare(i, 6, " byte)") == 0) return size;
  }
  return -1;
}

FtpSession::FtpSession(FtpServer server, DataConnections data, FtpTimeLimits limits, FtpTrace trace)
    : server_(std::move(server)),
      passive_(data == DataConnections::Passive),
      limits_(limits),
      trace_(std::move(trace)) {}
FtpSession::~FtpSession() = default;

void FtpSession::Disconnect() {
  reader_.reset();
  stream_.reset();
  controlStream_ = &control_;
  controlTls_.reset();
  tlsContext_.reset();
  control_.Close();
  replyOwed_ = false;
}

void FtpSession::Send(const std::string& line) {
  Note("> " + (line.compare(0, 5, "PASS ") == 0 ? std::string("PASS ") + net_texts::kHiddenPassword
                                                : CodePageToUtf8(AnsiCodePage(), line)));
  Within(net_texts::kWaitSend, limits_.replyTimeout,
         [&] { controlStream_->WriteAll(line + "\r\n", ReplyDeadline()); });
}

void FtpSession::StartTls() {
  const FtpReply reply = Ask("AUTH TLS", {234});
  if (reply.code != 234)
    throw NetFailure(NetFailureKind::TlsRefused, net_texts::TlsRefused(ReplyFailure(reply).what()),
                     reply.code);
  // Whatever came after the 234 came in clear, before the handshake: taken as the server's
  // words later, it would be someone's injected reply. Nothing of it is used.
  if (reader_->HasBuffered())
    throw NetFailure(NetFailureKind::TlsRefused, net_texts::kClearTextAfterAuth, 234);
  tlsContext_ = std::make_unique<TlsContext>(server_.host, server_.fingerprint);
  controlTls_ = std::make_unique<TlsStream>(*tlsContext_, control_);
  Within(net_texts::kWaitTlsHandshake, limits_.replyTimeout,
         [&] { controlTls_->Handshake(ReplyDeadline()); });
  // From here on every byte of the control connection goes through TLS.
  controlStream_ = controlTls_.get();
  Note(net_texts::TlsBegun(net_texts::kControlConnection, controlTls_->Fingerprint(), false));
}

Deadline FtpSession::ReplyDeadline() const { return Deadline::AfterMs(limits_.replyTimeout); }

FtpReply FtpSession::ReadReply(Deadline deadline) {
  stream_->SetDeadline(deadline);
  FtpReply reply = reader_->Next();
  // Before anyone reads it: the record, a box, the parsers.
  // The password as it went on the wire, and in UTF-8, which a server that takes names in
  // UTF-8 (RFC 2640) may have turned it into when it repeats it.
  const WithheldNote note{net_texts::kWithheldLine,
                          Utf8ToCodePage(AnsiCodePage(), net_texts::kWithheldLine),
                          [](const std::string& bytes) { return IsValidUtf8(bytes); }};
  WithholdSecret(reply, {sentPassword_, sentPasswordUtf8_}, note);
  if (trace_)
    for (const std::string& line : reply.lines) Note("< " + DecodeServerBytes(line));
  return reply;
}

FtpReply FtpSession::Ask(const std::string& line, std::initializer_list<int> accepted) {
  const Deadline deadline = ReplyDeadline();
  Send(line);
  FtpReply reply = ReadReply(deadline);
  // The end of a transfer we gave up on may come first; it does not answer this command.
  // All of it must come within the command's own time.
  int preliminaries = 0;
  while (replyOwed_ && !IsOneOf(reply.code, accepted) &&
         (IsPreliminary(reply.code) || IsOneOf(reply.code, kLateTransferReplies))) {
    if (IsPreliminary(reply.code)) CountPreliminary(preliminaries);
    if (!IsPreliminary(reply.code)) replyOwed_ = false;
    reply = ReadReply(deadline);
  }
  replyOwed_ = false;
  return reply;
}

FtpReply FtpSession::Command(const std::string& line, std::initializer_list<int> accepted,
                             NetFailureKind refusal) {
  FtpReply reply = Ask(line, accepted);
  if (IsOneOf(reply.code, accepted)) return reply;
  // "Wait" where the command has no wait in it (a 1xx to USER, PORT, TYPE...) is not an
  // answer, and the server that gives it is not one this exchange can go on with.
  if (IsPreliminary(reply.code))
    throw NetFailure(NetFailureKind::Protocol,
                     net_texts::PreliminaryInsteadOfReply(Verb(line), ServerText(reply.Text())),
                     reply.code);
  throw ReplyFailure(reply, refusal);
}

void FtpSession::Connect() {
  const std::string user = WireText(server_.user, net_texts::kUserName);
  const std::string password = WireText(server_.password, net_texts::kPassword);
  sentPassword_ = password;
  sentPasswordUtf8_ = server_.password;
  // Asked for TLS where it cannot be used (a build without it, a Windows 7 without
  // KB2533623): nothing is sent at all.
  if (server_.tls) CheckTlsUsable();
  Disconnect();
  dataProven_ = false;
  try {
    control_ = Within(net_texts::kWaitConnect, limits_.connectTimeout, [&] {
      return Socket::Connect(server_.host, server_.port, Deadline::AfterMs(limits_.connectTimeout));
    });
    overIPv6_ = control_.PeerEndpoint().v6;
    Note(net_texts::Connection(net_texts::kControlConnection, control_.LocalEndpoint().ToString(),
                               control_.PeerEndpoint().ToString()));
    stream_ = std::make_unique<ControlStream>(*this, limits_.replyTimeout);
    reader_ = std::make_unique<ReplyReader>(*stream_);
    // A server that is busy may say so first (120 "ready in n minutes"); the 220 must come
    // within one reply's time all the same.
    const Deadline deadline = ReplyDeadline();
    FtpReply greeting = ReadReply(deadline);
    int preliminaries = 0;
    while (IsPreliminary(greeting.code)) {
      CountPreliminary(preliminaries);
      greeting = ReadReply(deadline);
    }
    if (greeting.code != 220) throw ReplyFailure(greeting);
    if (server_.tls) StartTls();
    if (Command("USER " + user, {230, 331}).code == 331) Command("PASS " + password, {230});
    if (server_.tls) {
      // Data connections in TLS too: without PROT P the file would still come in clear.
      Command("PBSZ 0", {200});
      Command("PROT P", {200});
    }
    Command("TYPE I", {200});
    Command("SYST", {200, 215, 500});
  } catch (...) {
    Disconnect();
    throw;
  }
}

void FtpSession::List(const std::string& name, std::vector<std::string>& lines) {
  StringSink sink;
  const std::string trimmed = Trim(name);
  Transfer(trimmed.empty() ? "NLST" : "NLST " + WireText(trimmed, net_texts::kFileName), sink,
           false);
  for (std::string& line : SplitNameList(sink.text))
    lines.push_back(CodePageToUtf8(AnsiCodePage(), line));
}

void FtpSession::Size(const std::string& name) {
  if (!Connected()) throw NetFailure(NetFailureKind::Local, net_texts::kNotConnected);
  Command("SIZE " + WireText(Trim(name), net_texts::kFileName), {213});
}

void FtpSession::Get(const std::string& name, DataSink& sink) {
  Transfer("RETR " + WireText(name, net_texts::kFileName), sink, true);
}

FtpReply FtpSession::AwaitPreliminary(Deadline deadline) {
  FtpReply reply = ReadReply(deadline);
  if (IsPreliminary(reply.code)) {
    if (IsOneOf(reply.code, kPreliminary)) return reply;
    replyOwed_ = true;  // a 1xx we do not take, and its final reply still to come
    throw ReplyFailure(reply);
  }
  replyOwed_ = false;
  // 522: a TLS data connection refused (vsftpd, for a session not resumed).
  if (reply.code == 522 && tlsContext_)
    throw ReplyFailure(reply, NetFailureKind::TlsSessionNotResumed);
  // In active mode a 425 (vsftpd, proftpd behind a router) or a 421 (pyftpdlib's "Active data
  // channel timed out.") answering the transfer is the server's word that it could not
  // connect back; the next attempt meets the same.
  if (!passive_ && (reply.code == 425 || reply.code == 421))
    throw ReplyFailure(reply, NetFailureKind::ConnectBack);
  if (reply.code == 425) throw ReplyFailure(reply, NetFailureKind::DataConnection);
  throw ReplyFailure(reply);
}

FtpSession::OpenedData FtpSession::OpenPassive(const std::string& command) {
  // Over IPv6 the extended form (EPSV), which names a port only; PASV has no room for an
  // IPv6 address.
  const bool extended = control_.PeerEndpoint().v6;
  const FtpReply reply = extended ? Command("EPSV", {229}, NetFailureKind::DataConnection)
                                  : Command("PASV", {227}, NetFailureKind::DataConnection);
  const uint16_t port = extended ? ExtendedPassivePort(reply) : PassivePort(reply);
  // The server we talk to, whatever address the reply names: a reply must not send us to
  // another host.
  const Endpoint server = control_.PeerEndpoint().WithPort(port);
  OpenedData opened;
  try {
    opened.socket = Socket::ConnectTo(server, Deadline::AfterMs(limits_.connectTimeout));
  } catch (const NetFailure& e) {
    // The user's cancel stays what it is; any other failure is the data connection's.
    if (e.Kind() == NetFailureKind::Cancelled) throw;
    throw NetFailure(
        NetFailureKind::DataConnection,
        e.Kind() == NetFailureKind::TimedOut
            ? net_texts::PassiveConnectTimedOut(server.ToString(), Seconds(limits_.connectTimeout))
            : std::string(e.what()));
  }
  const Deadline deadline = ReplyDeadline();
  Send(command);
  replyOwed_ = true;
  opened.preliminary = AwaitPreliminary(deadline);
  return opened;
}

FtpSession::OpenedData FtpSession::OpenActive(const std::string& command) {
  // Listen where the server reached us, so the address in PORT is one it can reach back.
  Socket listener = Socket::Listen(control_.LocalEndpoint().WithPort(0));
  const Endpoint listening = listener.LocalEndpoint();
  // Over IPv6 the extended form (EPRT); over IPv4 PORT, as servers have always had it.
  // A refusal is the server's word that it will not or cannot connect back to that address
  // (vsftpd's 500 and pyftpdlib's 501 for an address that is not the client's, proftpd's 425
  // for one it cannot reach, a 421): passive mode may still work, waiting will not.
  if (listening.v6)
    Command("EPRT " + ExtendedPortArgument(listening), {200}, NetFailureKind::ConnectBack);
  else
    Command("PORT " + PortArgument(listening), {200}, NetFailureKind::ConnectBack);
  const Deadline deadline = ReplyDeadline();
  Send(command);
  replyOwed_ = true;
  OpenedData opened = AwaitDataConnection(listener, deadline);
  listener.Close();
  if (!opened.preliminary) {
    // The server connected first (some do so at PORT): it may still refuse the command,
    // and then it sends nothing on the connection, so the reply decides before any read.
    opened.preliminary = AwaitPreliminary(deadline);
  }
  return opened;
}

void FtpSession::Transfer(const std::string& command, DataSink& sink, bool checkSize) {
  if (!Connected()) throw NetFailure(NetFailureKind::Local, net_texts::kNotConnected);
  OpenedData opened = passive_ ? OpenPassive(command) : OpenActive(command);
  // The size the server announces is the sink's to judge before a byte comes: a file larger
  // than any it takes is refused here, not after it has all been received.
  if (checkSize) {
    const long long announced = AnnouncedSize(*opened.preliminary);
    if (announced >= 0) sink.Announced(static_cast<unsigned long long>(announced));
  }
  Socket& socket = opened.socket;
  Note(net_texts::Connection(net_texts::kDataConnection, socket.LocalEndpoint().ToString(),
                             socket.PeerEndpoint().ToString()));
  // The server begins its side of the data connection's TLS once it has taken the command,
  // so the handshake comes after its 1xx reply, in either mode.
  std::unique_ptr<TlsStream> dataTls;
  Stream* data = &socket;
  unsigned long long received = 0;
  bool resumed = false;
  try {
    if (tlsContext_) {
      dataTls = std::make_unique<TlsStream>(*tlsContext_, socket);
      Within(net_texts::kWaitTlsHandshake, limits_.replyTimeout,
             [&] { dataTls->Handshake(ReplyDeadline()); });
      data = dataTls.get();
      Note(net_texts::TlsBegun(net_texts::kDataConnection, dataTls->Fingerprint(),
                               dataTls->Resumed()));
    } else if (!opened.closing) {
      opened.closing = AwaitDataOrReply(socket);
    }
    {
      // Said also when the transfer fails half-way: how far it got is what the hotline asks.
      const ScopeExit count([&] {
        Note(net_texts::Received(received, checkSize ? AnnouncedSize(*opened.preliminary) : -1));
      });
      ReceiveAll(*data, sink, received);
    }
    if (dataTls) {
      // Under TLS the end of the data is the server's close_notify: a connection that merely
      // ends may have been cut short by someone on the way, and the file with it.
      if (!dataTls->CloseNotifyReceived())
        throw NetFailure(NetFailureKind::Protocol, net_texts::kTlsDataCut);
      dataTls->Shutdown(Deadline::AfterMs(1000));
      resumed = dataTls->Resumed();
      dataTls.reset();
    }
  } catch (const NetFailure& e) {
    // A server that refuses a TLS data connection for not resuming the session ends it at
    // once and says why on the control connection; the user's cancel is left as it is.
    if (dataTls && received == 0 && e.Kind() != NetFailureKind::Cancelled)
      CheckSessionRefusal(dataTls.get());
    throw;
  }
  socket.Close();
  // The data took its own time, watched by ReceiveAll; the closing reply has a full one.
  const FtpReply done = opened.closing ? *opened.closing : ReadReply(ReplyDeadline());
  replyOwed_ = false;
  // vsftpd closes an unresumed TLS data connection properly and then refuses it (522).
  if (tlsContext_ && received == 0) ThrowIfSessionRefused(done, resumed);
  // A server that could not take the data connection (425) closes it without data.
  if (done.code == 425) throw ReplyFailure(done, NetFailureKind::DataConnection);
  // 426 and 450 report an aborted transfer: a failure, whatever may follow.
  if (!IsOneOf(done.code, kTransferDone)) throw ReplyFailure(done);
  dataProven_ = true;
  const long long announced = checkSize ? AnnouncedSize(*opened.preliminary) : -1;
  // Fewer bytes or more: either way not the file the server said it was sending.
  if (announced >= 0 && received != static_cast<unsigned long long>(announced))
    throw NetFailure(
        NetFailureKind::Protocol,
        received < static_cast<unsigned long long>(announced)
            ? net_texts::ShortTransfer(static_cast<unsigned long long>(announced), received)
            : net_texts::LongTransfer(static_cast<unsigned long long>(announced), received));
}

FtpSession::OpenedData FtpSession::AwaitDataConnection(Socket& listener, Deadline replyDeadline) {
  const Endpoint server = control_.PeerEndpoint();
  OpenedData opened;
  // Until the server's 1xx reply we wait for a reply; after it, for its connection. The
  // control connection is watched all along, so a refusal (425, 550...) ends the wait. The
  // connection is also awaited from the command on: a server that connects before its 1xx
  // and cannot reach us may say nothing at all.
  const int firstLimit = std::min(limits_.replyTimeout, limits_.acceptTimeout);
  Deadline until = Deadline::AfterMs(firstLimit);
  std::string stranger;  // the last connection turned away: not the server's address
  for (;;) {
    Readable ready = Readable::Neither;
    if (!opened.closing && reader_->HasBuffered()) {
      ready = Readable::Second;
    } else if (!until.Passed()) {
      ready = Socket::WaitReadable(&listener, opened.closing ? nullptr : &control_, until);
    }
    switch (ready) {
      case Readable::Neither:
        // No reply and no connection: a server that tries to connect back, through a router
        // that drops its connection, says nothing until it gives up. A data-connection failure.
        throw NetFailure(
            NetFailureKind::ConnectBack,
            opened.preliminary
                ? net_texts::TimedOut(net_texts::kWaitDataConnection,
                                      Seconds(limits_.acceptTimeout))
                : net_texts::TimedOut(net_texts::kWaitReplyOrDataConnection, Seconds(firstLimit)));
      case Readable::First:
        opened.socket = listener.Accept(ReplyDeadline());
        // Only the server may deliver the file: anyone else who finds the port is turned away,
        // and the record says who it was.
        if (opened.socket.PeerEndpoint().SameAddress(server)) return opened;
        stranger = opened.socket.PeerEndpoint().ToString();
        Note(net_texts::ForeignDataConnection(stranger, server.ToString()));
        opened.socket.Close();
        break;
      case Readable::Second:
        if (!opened.preliminary) {
          opened.preliminary = AwaitPreliminary(replyDeadline);
          until = Deadline::AfterMs(limits_.acceptTimeout);
        } else {
          // The server says it is done although we have not taken its connection yet: it is
          // waiting in the listen queue, so take it and read what it carried.
          opened.closing = AwaitClosing();
          // Unless the connection it made was the one turned away: a server whose data
          // connections come from another address (or someone in between) delivered the
          // file to nobody, and there is nothing more to wait for.
          if (!stranger.empty() &&
              Socket::WaitReadable(&listener, nullptr, Deadline::AfterMs(kQueuedConnectionMs)) ==
                  Readable::Neither)
            throw NetFailure(NetFailureKind::ForeignDataConnection,
                             net_texts::ForeignDataConnectionOnly(stranger, server.ToString()));
        }
        break;
    }
  }
}

FtpReply FtpSession::AwaitClosing() {
  FtpReply reply = ReadReply(ReplyDeadline());
  replyOwed_ = false;
  if (reply.code == 425)
    throw ReplyFailure(reply,
                       passive_ ? NetFailureKind::DataConnection : NetFailureKind::ConnectBack);
  if (!IsOneOf(reply.code, kTransferDone)) throw ReplyFailure(reply);
  return reply;
}

std::optional<FtpReply> FtpSession::AwaitDataOrReply(Socket& data) {
  const Readable ready =
      reader_->HasBuffered()
          ? Readable::Second
          : Socket::WaitReadable(&data, &control_, Deadline::AfterMs(limits_.readTimeout));
  switch (ready) {
    case Readable::Neither:
      throw TimedOut(net_texts::kWaitData, limits_.readTimeout);
    case Readable::First:
      return std::nullopt;  // data, or its end: ReceiveAll takes it
    case Readable::Second:
      break;
  }
  // The server is done before we read: the data waits in the connection.
  return AwaitClosing();
}

void FtpSession::CheckSessionRefusal(const TlsStream* tls) {
  // The refusal comes right after the handshake; a short look, not a reply's full wait.
  constexpr int kRefusalWaitMs = 3000;
  if (!replyOwed_) return;
  if (!reader_->HasBuffered() &&
      Socket::WaitReadable(&control_, nullptr, Deadline::AfterMs(kRefusalWaitMs)) ==
          Readable::Neither)
    return;
  FtpReply reply;
  try {
    reply = ReadReply(ReplyDeadline());
  } catch (const std::exception&) {
    return;  // the first failure is the one to tell
  }
  replyOwed_ = false;
  ThrowIfSessionRefused(reply, tls && tls->Resumed());
}

void FtpSession::ThrowIfSessionRefused(const FtpReply& reply, bool resumed) {
  if (reply.code == 522 || (!resumed && (reply.code == 425 || reply.code == 426)))
    throw ReplyFailure(reply, NetFailureKind::TlsSessionNotResumed);
}

void FtpSession::ReceiveAll(Stream& data, DataSink& sink, unsigned long long& received) {
  std::unique_ptr<char[]> buffer(new char[kDataBuffer]);
  // The current window: when it ends, and what came in it. Each time the minimum has come, a
  // new window begins.
  Deadline windowEnd = Deadline::AfterMs(limits_.stallWindow);
  unsigned long long inWindow = 0;
  for (;;) {
    if (windowEnd.Passed()) throw TimedOut(net_texts::kWaitData, limits_.stallWindow);
    const Deadline readEnd = Deadline::AfterMs(limits_.readTimeout);
    const bool windowEndsFirst = windowEnd.At() < readEnd.At();
    const size_t n =
        Within(net_texts::kWaitData, windowEndsFirst ? limits_.stallWindow : limits_.readTimeout,
               [&] { return data.Read(buffer.get(), kDataBuffer, windowEnd.Earlier(readEnd)); });
    if (n == 0) return;
    received += n;
    sink.Write(buffer.get(), n);
    inWindow += n;
    if (inWindow >= limits_.stallMinimum) {
      windowEnd = Deadline::AfterMs(limits_.stallWindow);
      inWindow = 0;
    }
  }
}

}  // namespace autoreg::net
