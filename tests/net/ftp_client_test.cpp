// The FTP client component against the scripted server: the orders in which servers open the
// data connection and send their replies, and the failures of a transfer.
#include "net/ftp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>

#include "common/codepage.h"
#include "net/run_deadline.h"
#include "scripted_ftp_server.h"
#include "tests/support/failure_text.h"
#include "tests/support/payload.h"
#include "tests/support/watchdog.h"

namespace autoreg::net {
namespace {

using testing::ScriptedFtpServer;
using testing::ScriptedSession;
using testing::ScriptedTransfer;
using C = ScriptedTransfer::Connect;
using test::FailureText;
using test::Payload;
using test::Watchdog;

// Every wait of a case is 20 s at most; a case still running at this limit is hung. The
// watchdog is made before the server, so that it also covers the server's end.
constexpr std::chrono::seconds kCaseLimit{120};

class StringSink : public DataSink {
 public:
  void Write(const char* data, size_t size) override { text.append(data, size); }
  std::string text;
};

// The scripted server, and the login it expects.
FtpServer ServerAt(const ScriptedFtpServer& server) {
  FtpServer at;
  at.host = "127.0.0.1";
  at.port = server.Port();
  at.user = "test";
  at.password = "secret";
  return at;
}

// A case's waits for a reply, the server's data connection and each read: 20 s unless it
// says otherwise.
FtpTimeLimits Waits(int ms = 20000) {
  FtpTimeLimits limits;
  limits.replyTimeout = limits.acceptTimeout = limits.readTimeout = ms;
  return limits;
}

DataConnections DataIn(bool passive) {
  return passive ? DataConnections::Passive : DataConnections::Active;
}

struct TimingCase {
  const char* name;
  ScriptedTransfer transfer;
};

ScriptedTransfer Transfer(C connect, const char* preliminary = "150 Opening.\r\n",
                          const char* closing = "226 Transfer complete.\r\n") {
  ScriptedTransfer t;
  t.connect = connect;
  t.preliminary = preliminary;
  t.closing = closing;
  t.data = Payload(3 * 1024 * 1024 + 17);
  return t;
}

// The transfer with one of its switches on.
ScriptedTransfer With(ScriptedTransfer t, bool ScriptedTransfer::*flag) {
  t.*flag = true;
  return t;
}

TEST(FtpSession, ReceivesEveryByteWhateverTheOrderOfConnectionAndReplies) {
  const std::vector<TimingCase> cases = {
      {"connection at PORT, then 125",
       Transfer(C::AtPort, "125 Data connection already open.\r\n")},
      {"connection before 150", Transfer(C::BeforePreliminary)},
      {"connection after 150", Transfer(C::AfterPreliminary)},
      {"multi-line 150 and 226",
       Transfer(C::AfterPreliminary, "150-Opening\r\n150-for you\r\n150 now\r\n",
                "226-Transfer complete.\r\n 226 still inside\r\n226 Bye.\r\n")},
      {"closing reply 250", Transfer(C::AfterPreliminary, "150 Opening.\r\n", "250 Done.\r\n")},
      {"closing reply 225", Transfer(C::BeforePreliminary, "154 Go.\r\n", "225 Done.\r\n")},
      {"closing reply before the data",
       With(Transfer(C::AfterPreliminary), &ScriptedTransfer::closingBeforeData)},
      {"closing reply in the read of the 150",
       With(Transfer(C::BeforePreliminary), &ScriptedTransfer::closingWithPreliminary)},
      {"a stranger connects to the data port first",
       With(Transfer(C::AfterPreliminary), &ScriptedTransfer::strangerFirst)},
      {"the size announced in 150 arrives whole",
       Transfer(C::AfterPreliminary,
                "150 Opening BINARY mode data connection for file.bin (3145745 bytes).\r\n")},
  };
  for (const bool passive : {false, true}) {
    for (const TimingCase& c : cases) {
      const std::string name = std::string(c.name) + (passive ? ", passive" : ", active");
      SCOPED_TRACE(name);
      Watchdog dog(name, kCaseLimit);
      ScriptedSession session;
      session.nlst = session.retr = c.transfer;
      ScriptedFtpServer server(session);
      FtpSession ftp(ServerAt(server), DataIn(passive), Waits());
      ftp.Connect();
      StringSink sink;
      ftp.Get("file.bin", sink);
      EXPECT_TRUE(sink.text == c.transfer.data) << "received " << sink.text.size() << " bytes";
      // The client is ready for the next command, so nothing of the transfer is left over.
      std::vector<std::string> lines;
      ftp.List("file.bin", lines);
      EXPECT_FALSE(lines.empty());
    }
  }
}

struct FailureCase {
  const char* name;
  ScriptedTransfer transfer;
  std::string error;
  int timeoutMs = 20000;
};

TEST(FtpSession, FailsWithTheServersTextOrTheWaitThatRanOut) {
  const std::string kShort = Payload(1000);
  const std::vector<FailureCase> cases = {
      {"426 aborted",
       Transfer(C::AfterPreliminary, "150 Opening.\r\n",
                "426 Connection closed; transfer aborted.\r\n"),
       "Connection closed; transfer aborted."},
      {"450 aborted then 226",
       Transfer(C::AfterPreliminary, "150 Opening.\r\n", "450 Aborted.\r\n226 Ok.\r\n"),
       "Aborted."},
      {"refused", Transfer(C::AfterPreliminary, "550 No such file.\r\n"), "No such file."},
      {"refused after connecting at PORT", Transfer(C::AtPort, "550 No such file.\r\n"),
       "No such file."},
      // The server does not connect after it: the client closes its listener on reading the
      // 120, so a connection made then races that close. One full run under Wine hung in
      // this case past the watchdog's 120 s; the likeliest place is the test server's
      // blocking connect to the closing listener.
      {"1xx outside the accepted set", Transfer(C::Never, "120 Wait.\r\n"), "Wait."},
      {"425 instead of the connection",
       Transfer(C::Never, "150 Opening.\r\n", "425 Can't open data connection.\r\n"),
       "Can't open data connection."},
      {"fewer bytes than the 150 announced",
       Transfer(C::AfterPreliminary,
                "150 Opening BINARY mode data connection (3145746 bytes).\r\n"),
       "文件传输不完整：服务器说明共 3145746 字节，只收到 3145745 字节。"},
      // Active mode: a server silent after RETR that has not connected either may be one whose
      // connection back a router drops.
      {"no reply to RETR", Transfer(C::AfterPreliminary, ""),
       "等待服务器应答或连入本机建立数据连接超时（1 秒）。", 1000},
      {"no data connection", Transfer(C::Never, "150 Opening.\r\n", ""),
       "等待服务器建立数据连接超时（1 秒）。", 1000},
      {"no data on the connection",
       With(Transfer(C::AfterPreliminary), &ScriptedTransfer::stallData),
       "等待服务器发送数据超时（1 秒）。", 1000},
      {"no closing reply", Transfer(C::AfterPreliminary, "150 Opening.\r\n", ""),
       "等待服务器应答超时（1 秒）。", 1000},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog dog(c.name, kCaseLimit);
    ScriptedSession session;
    session.nlst = session.retr = c.transfer;
    ScriptedFtpServer server(session);
    FtpSession ftp(ServerAt(server), DataConnections::Active, Waits(c.timeoutMs));
    ftp.Connect();
    StringSink sink;
    EXPECT_EQ(FailureText([&] { ftp.Get("file.bin", sink); }), c.error);
    ftp.Disconnect();
  }
}

struct VerdictCase {
  const char* name;
  bool passive;
  std::function<void(ScriptedSession&)> change;
  NetFailureKind kind;
  int code;
  bool transient;
  std::string error;  // "" : not compared
};

// Whether a failure may pass by itself is said where it happens. In active mode every sign
// that the server cannot connect back will be there on the next attempt too: its connection
// that never came, a refused PORT, a 421 or 425 answering PORT or the transfer, a connection
// from another address. So will a PASV reply that makes no sense, and a file of another size
// than announced. A 425 in passive mode may be a full server's.
TEST(FtpSession, SaysWhereItHappensWhetherAFailureMayPass) {
  using K = NetFailureKind;
  const auto retr = [](ScriptedTransfer t) { return [t](ScriptedSession& s) { s.retr = t; }; };
  const auto pasv = [](const char* reply) {
    return [reply](ScriptedSession& s) { s.replies["PASV"] = reply; };
  };
  const std::vector<VerdictCase> cases = {
      {"active: no reply and no connection", false, retr(Transfer(C::AfterPreliminary, "")),
       K::ConnectBack, 0, false, "等待服务器应答或连入本机建立数据连接超时（1 秒）。"},
      {"active: 150, no connection", false, retr(Transfer(C::Never, "150 Opening.\r\n", "")),
       K::ConnectBack, 0, false, "等待服务器建立数据连接超时（1 秒）。"},
      {"active: 425 to RETR", false,
       retr(Transfer(C::Never, "425 Unable to build data connection.\r\n")), K::ConnectBack, 425,
       false, "Unable to build data connection."},
      {"active: 421 to RETR (pyftpdlib)", false,
       retr(Transfer(C::Never, "421 Active data channel timed out.\r\n")), K::ConnectBack, 421,
       false, "Active data channel timed out."},
      {"active: 425 after 150", false,
       retr(Transfer(C::Never, "150 Opening.\r\n", "425 Can't open data connection.\r\n")),
       K::ConnectBack, 425, false, "Can't open data connection."},
      {"active: PORT answered 425", false,
       [](ScriptedSession& s) { s.replies["PORT"] = "425 Can't build data connection.\r\n"; },
       K::ConnectBack, 425, false, ""},
      {"active: PORT refused for a foreign address", false,
       [](ScriptedSession& s) { s.replies["PORT"] = "500 Illegal PORT command.\r\n"; },
       K::ConnectBack, 500, false, ""},
      {"active: the only connection is a stranger's", false,
       retr(With(Transfer(C::AfterPreliminary), &ScriptedTransfer::strangerOnly)),
       K::ForeignDataConnection, 0, false,
       "服务器说传输已结束，但连入本机的数据连接来自 127.0.0.2:*，不是服务器 127.0.0.1:* "
       "的地址，为安全起见已拒绝，没有收到文件。"},
      {"passive: 425", true,
       retr(With(Transfer(C::Never, "425 Can't open data connection.\r\n"),
                 &ScriptedTransfer::refuseInPassive)),
       K::DataConnection, 425, true, ""},
      {"passive: 421 to RETR is the server busy", true,
       retr(Transfer(C::Never, "421 Too many transfers.\r\n")), K::Reply, 421, true, ""},
      {"passive: port 0", true, pasv("227 Entering Passive Mode (127,0,0,1,0,0).\r\n"),
       K::DataConnection, 0, false, ""},
      {"passive: a number over 255", true, pasv("227 Entering Passive Mode (127,0,0,1,256,1).\r\n"),
       K::DataConnection, 0, false, ""},
      {"passive: garbage", true, pasv("227 Whatever you like.\r\n"), K::DataConnection, 0, false,
       ""},
      {"more bytes than announced", false,
       retr(Transfer(C::AfterPreliminary,
                     "150 Opening BINARY mode data connection (3145744 bytes).\r\n")),
       K::Protocol, 0, false,
       "文件传输有误：服务器说明共 3145744 字节，却发来了 3145745 "
       "字节，不是服务器所说的那个文件。"},
  };
  for (const VerdictCase& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog dog(c.name, kCaseLimit);
    ScriptedSession session;
    c.change(session);
    ScriptedFtpServer server(session);
    std::vector<std::string> record;
    FtpSession ftp(ServerAt(server), DataIn(c.passive), Waits(1000),
                   [&](const std::string& line) { record.push_back(line); });
    ftp.Connect();
    StringSink sink;
    try {
      ftp.Get("file.bin", sink);
      ADD_FAILURE() << "no failure";
    } catch (const NetFailure& e) {
      EXPECT_EQ(e.Kind(), c.kind) << e.what();
      EXPECT_EQ(e.Code(), c.code) << e.what();
      EXPECT_EQ(e.Transient(), c.transient) << e.what();
      if (!c.error.empty()) {
        // Ports vary from run to run.
        std::string text = e.what();
        for (size_t at = text.find("127.0.0."); at != std::string::npos;
             at = text.find("127.0.0.", at + 1)) {
          const size_t colon = text.find(':', at);
          size_t end = colon + 1;
          while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
          text.replace(colon + 1, end - colon - 1, "*");
        }
        EXPECT_EQ(text, c.error);
      }
    }
    if (c.error.find("127.0.0.2") != std::string::npos) {
      // The stranger turned away is in the record.
      EXPECT_TRUE(std::any_of(record.begin(), record.end(), [](const std::string& line) {
        return line.find("拒绝了来自 127.0.0.2:") != std::string::npos;
      })) << "no line of the stranger in the record";
    }
    ftp.Disconnect();
  }
}

// A sink that cannot take what the server announces refuses it at the 150: not a byte is
// written.
TEST(FtpSession, TellsTheSinkTheAnnouncedSizeBeforeAnyByte) {
  class Refusing : public DataSink {
   public:
    void Announced(unsigned long long size) override {
      announced = size;
      throw std::runtime_error("too large");
    }
    void Write(const char*, size_t size) override { written += size; }
    unsigned long long announced = 0;
    size_t written = 0;
  };
  for (const bool passive : {false, true}) {
    SCOPED_TRACE(passive ? "passive" : "active");
    Watchdog dog("announced size", kCaseLimit);
    ScriptedSession session;
    session.retr = Transfer(C::AfterPreliminary,
                            "150 Opening BINARY mode data connection (3145745 bytes).\r\n");
    // Little enough to sit in the connection's buffers: the server is not left writing to a
    // client that has gone.
    session.retr.data = Payload(1000);
    ScriptedFtpServer server(session);
    FtpSession ftp(ServerAt(server), DataIn(passive), Waits());
    ftp.Connect();
    Refusing sink;
    EXPECT_THROW(ftp.Get("file.bin", sink), std::runtime_error);
    EXPECT_EQ(sink.announced, 3145745u);
    EXPECT_EQ(sink.written, 0u);
    ftp.Disconnect();
  }
}

// A "wait" where the command has none (a 1xx to USER) is the server breaking the protocol,
// said as such with its words, never as a wait to sit out.
TEST(FtpSession, APreliminaryReplyWhereAnAnswerIsDueBreaksTheProtocol) {
  Watchdog dog("1xx to USER", kCaseLimit);
  ScriptedSession session;
  session.replies["USER"] = "120 wait a moment.\r\n";
  ScriptedFtpServer server(session);
  FtpTimeLimits limits = Waits();
  limits.replyTimeout = 2000;
  FtpSession ftp(ServerAt(server), DataConnections::Active, limits);
  try {
    ftp.Connect();
    ADD_FAILURE() << "no failure";
  } catch (const NetFailure& e) {
    EXPECT_EQ(e.Kind(), NetFailureKind::Protocol);
    EXPECT_FALSE(e.Transient());
    EXPECT_EQ(std::string(e.what()),
              "服务器对 USER 命令只回答了中间应答（1xx），不符合 FTP 协议。服务器的应答：wait a "
              "moment.");
  }
}

struct StallCase {
  const char* name;
  bool passive;
  int byteEveryMs;
  size_t minimum;     // bytes that must come in each 1 s window
  std::string error;  // empty: the transfer succeeds
};

// A server that sends a byte now and then: each read is quick, the transfer endless.
TEST(FtpSession, GivesUpATransferThatBringsTooLittleInAWindow) {
  const std::string kStalled = "等待服务器发送数据超时（1 秒）。";
  const std::vector<StallCase> cases = {
      {"a byte every 20 ms, 1 KiB needed per second", false, 20, 1024, kStalled},
      {"the same in passive mode", true, 20, 1024, kStalled},
      {"a byte every 20 ms, 3 bytes needed per second", false, 20, 3, ""},
  };
  for (const StallCase& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog dog(c.name, kCaseLimit);
    ScriptedSession session;
    session.retr.data = Payload(100);  // 2 s at this pace: longer than the window
    session.retr.dataByteEveryMs = c.byteEveryMs;
    ScriptedFtpServer server(session);
    FtpTimeLimits limits = Waits();
    limits.stallWindow = 1000;
    limits.stallMinimum = c.minimum;
    FtpSession ftp(ServerAt(server), DataIn(c.passive), limits);
    ftp.Connect();
    StringSink sink;
    EXPECT_EQ(FailureText([&] { ftp.Get("file.bin", sink); }),
              c.error.empty() ? "<no failure>" : c.error);
    EXPECT_EQ(sink.text.size() < session.retr.data.size(), !c.error.empty()) << sink.text.size();
    ftp.Disconnect();
  }
}

struct FloodCase {
  const char* name;
  testing::ScriptedFlood flood;
  bool transferGivenUp;  // a transfer given up first, so that 1xx may precede the answer
};

// Runs one flood case against the scripted server: replyTimeout is the session's wait for a
// reply (the server's data connection has half a second), trace its record, givenUp checks
// the failure of the transfer given up first. The failure of the login or of the name list
// that follows, as the user reads it.
template <typename GivenUp>
std::string FloodFailure(const FloodCase& c, int replyTimeout, const FtpTrace& trace,
                         GivenUp&& givenUp) {
  Watchdog dog(c.name, kCaseLimit);
  ScriptedSession session;
  session.flood = c.flood;
  if (c.transferGivenUp) session.nlst.connect = C::Ignore;
  ScriptedFtpServer server(session);
  FtpTimeLimits limits = Waits();
  limits.acceptTimeout = 500;
  limits.replyTimeout = replyTimeout;
  FtpSession ftp(ServerAt(server), DataConnections::Active, limits, trace);
  const std::string error = FailureText([&] {
    ftp.Connect();
    std::vector<std::string> lines;
    if (c.transferGivenUp) givenUp(FailureText([&] { ftp.List("file.bin", lines); }));
    ftp.List("file.bin", lines);
  });
  ftp.Disconnect();
  return error;
}

// One 1xx reply after another, each in good time: the command's answer must still come
// within its own time.
TEST(FtpSession, ACommandsAnswerMustComeInTimeHoweverMany1xxComeFirst) {
  const std::vector<FloodCase> cases = {
      {"120 before the greeting", {"", "120 Ready soon.\r\n", 6, 300}, false},
      {"150 before the answer to PORT", {"PORT", "150 Still busy.\r\n", 6, 300, 2}, true},
  };
  for (const FloodCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = FloodFailure(c, 1000, nullptr, [](const std::string& givenUp) {
      EXPECT_EQ(givenUp, "等待服务器建立数据连接超时（0.5 秒）。");
    });
    EXPECT_EQ(error, "等待服务器应答超时（1 秒）。");
  }
}

// A flood of 1xx replies that all come in good time: past eight, the reply is refused, at
// once, and the record of the exchange holds no more than those few lines.
TEST(FtpSession, RefusesMoreThanAFewPreliminaryRepliesToOneCommand) {
  const std::string kTooMany =
      "服务器在正式应答前连续发送了过多的中间应答（1xx），不符合 FTP 协议，连接已停止。";
  const std::vector<FloodCase> cases = {
      {"100 000 lines of 120 before the greeting", {"", "120 Ready soon.\r\n", 100000, 0}, false},
      {"100 000 lines of 150 before the answer to PORT",
       {"PORT", "150 Still busy.\r\n", 100000, 0, 2},
       true},
  };
  for (const FloodCase& c : cases) {
    SCOPED_TRACE(c.name);
    size_t traced = 0;
    const std::string error = FloodFailure(
        c, 20000, [&](const std::string&) { ++traced; }, [](const std::string&) {});
    EXPECT_EQ(error, kTooMany);
    EXPECT_LT(traced, 40u);
  }
}

TEST(FtpSession, PassesOnTheServersTextWithoutControlCharactersAndAtMost512Characters) {
  const struct {
    const char* name;
    std::vector<std::string> lines;
    std::string text;
  } cases[] = {
      {"terminal sequences, tabs, NUL and DEL go; CR and LF stay but for the last",
       {"550-\x1b[2JNo\tsuch\x7f file", std::string("550 gone\x00.", 10)},
       "Nosuch file\r\ngone."},
      {"colour sequences go whole",
       {"550 \x1b[31mred\x1b[0m and \x1b[1;32mgreen\x1b[m"},
       "red and green"},
      {"the controls of the writing direction go",
       {"550 file\u202Egpj.exe\u202C is \u2066x\u2069 \u200Fy\u200E \u061Cz\u202A"},
       "filegpj.exe is x y z"},
      {"GBK text is decoded first", {"550 \xB4\xED\xCE\xF3"}, "错误"},
      {"valid UTF-8 (RFC 2640) is taken as it is", {"550 文件不存在"}, "文件不存在"},
      {"512 characters pass whole", {"550 " + std::string(512, 'x')}, std::string(512, 'x')},
      {"a cut after stops ends in the ellipsis alone",
       {"550 " + std::string(508, 'x') + "...." + std::string(20, 'y')},
       std::string(508, 'x') + "…"},
      {"a longer text is cut at 512 characters, counted as characters",
       {"550 " +
        [] {
          std::string s;
          for (int i = 0; i < 600; ++i) s += "\xB4\xED";
          return s;
        }()},
       [] {
         std::string s;
         for (int i = 0; i < 511; ++i) s += "错";
         return s + "…";
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FtpReply reply;
    reply.code = 550;
    reply.lines = c.lines;
    const NetFailure failure = ReplyFailure(reply);
    EXPECT_EQ(failure.what(), c.text);
    EXPECT_EQ(failure.Kind(), NetFailureKind::Reply);
    EXPECT_EQ(failure.Code(), 550);
  }
}

// A server that repeats the password: each line that holds it, as it went on the wire, is
// withheld before the record or a box sees it, also when the echo is split over two lines.
// Nothing else is touched: with the password "a" the exchange reads as it came.
TEST(FtpSession, WithholdsTheServersLinesThatHoldThePasswordAndNothingElse) {
  const std::string kNote = "（服务器的这行应答含有密码，已略去。）";
  const auto GbkOf = [](const std::string& utf8) { return Utf8ToCodePage(936, utf8); };
  const struct {
    const char* name;
    std::string password;
    std::string passReply;  // empty: the login succeeds
    std::string failure;
    size_t withheld;  // lines of the record replaced by the note
  } cases[] = {
      {"password a, nothing echoed", "a", "", "<no failure>", 0},
      {"password a, echoed as a word of its own", "a", "530 Password a refused.\r\n", kNote, 1},
      {"a password with a tab, echoed", "Secr\tet-9x", "530 Login incorrect: Secr\tet-9x\r\n",
       kNote, 1},
      {"an echo split over two lines", "s3cret-Pw",
       "530-Login incorrect: s3cr\r\n530 et-Pw refused.\r\n", kNote + "\r\n" + kNote, 2},
      {"an echo split over a continuation line", "s3cret-Pw",
       "530-Login incorrect: s3cr\r\n et-Pw\r\n530 Bye.\r\n", kNote + "\r\n" + kNote + "\r\nBye.",
       2},
      // Sent in the wire's code page (GBK), echoed by a server that speaks UTF-8; the note
      // is in the reply's UTF-8, so its other lines read as they came.
      {"a Chinese password echoed in UTF-8", "密码Abc123",
       "530-登录失败\r\n530 密码Abc123 不对\r\n", "登录失败\r\n" + kNote, 1},
      {"a Chinese password echoed as sent", "密码Abc123",
       "530-" + GbkOf("登录失败") + "\r\n530 " + GbkOf("密码Abc123") + "\r\n",
       "登录失败\r\n" + kNote, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog dog(c.name, kCaseLimit);
    ScriptedSession session;
    if (!c.passReply.empty()) session.replies["PASS"] = c.passReply;
    ScriptedFtpServer server(session);
    FtpServer login = ServerAt(server);
    login.password = c.password;
    std::vector<std::string> record;
    FtpSession ftp(login, DataConnections::Active, Waits(),
                   [&](const std::string& line) { record.push_back(line); });
    EXPECT_EQ(FailureText([&] {
                ftp.Connect();
                std::vector<std::string> lines;
                ftp.List("file.bin", lines);
              }),
              c.failure);
    ftp.Disconnect();
    size_t withheld = 0;
    for (const std::string& line : record) {
      if (line.rfind("> PASS ", 0) == 0) {
        EXPECT_EQ(line, "> PASS ******");
        continue;
      }
      EXPECT_EQ(line.find("******"), std::string::npos) << line;
      if (line.find(kNote) != std::string::npos) ++withheld;
      if (c.password.size() > 1) {
        EXPECT_EQ(line.find(c.password), std::string::npos) << line;
        EXPECT_EQ(line.find("s3cr"), std::string::npos) << line;
        EXPECT_EQ(line.find("Secr"), std::string::npos) << line;
      }
    }
    EXPECT_EQ(withheld, c.withheld);
    EXPECT_NE(std::find(record.begin(), record.end(), "< 220 Scripted server ready."),
              record.end());
  }
}

// A server that drips 1 KiB every second keeps every wait of its own satisfied (a minute's
// limits, 1 KiB a minute); only the run's deadline ends it, wherever the exchange waits, and
// a deadline already passed ends the next run at once.
TEST(RunDeadline, EndsTheExchangeAtTheDeadlineWhateverTheServerDoes) {
  const struct {
    const char* name;
    std::chrono::milliseconds bound;
    bool passive;
  } cases[] = {
      {"2 s bound, active", std::chrono::milliseconds(2000), false},
      {"2 s bound, passive", std::chrono::milliseconds(2000), true},
      {"a deadline already passed", std::chrono::milliseconds(0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog dog(c.name, kCaseLimit);
    ScriptedSession session;
    session.retr.data = Payload(64 * 1024);  // a minute at this pace
    session.retr.dataChunk = 1024;
    session.retr.dataByteEveryMs = 1000;
    ScriptedFtpServer server(session);
    FtpSession ftp(ServerAt(server), DataIn(c.passive), Waits());
    ResetNetworkCancel();
    const RunDeadline deadline = RunDeadline::FromNow(c.bound);
    StringSink sink;
    std::string failure;
    {
      const DeadlineWatch watch(deadline);
      failure = FailureText([&] {
        ftp.Connect();
        ftp.Get("file.bin", sink);
      });
      EXPECT_TRUE(watch.Fired());
    }
    EXPECT_EQ(failure, "已取消。");
    EXPECT_TRUE(deadline.Passed());
    EXPECT_LT(sink.text.size(), session.retr.data.size());
    ftp.Disconnect();
    ResetNetworkCancel();
  }
}

// The user's cancel stays a cancel wherever the exchange waits when it comes, so that it is
// said as such and never as a failure of the exchange: also while the client connects to the
// port a 227 named (once told as a data connection that could not be made).
TEST(FtpSession, ACancelStaysACancelWhereverItFindsTheExchange) {
  const struct {
    const char* name;
    bool passive;
    const char* cancelAfter;  // the start of the line of the record after which the user cancels
  } cases[] = {
      {"passive, connecting to the port the 227 named", true, "< 227"},
      {"active, waiting for the server's connection", false, "> NLST"},
      {"waiting for the login's answer", false, "> USER"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Watchdog dog(c.name, kCaseLimit);
    ScriptedFtpServer server{ScriptedSession()};
    ResetNetworkCancel();
    FtpSession ftp(ServerAt(server), DataIn(c.passive), Waits(), [&](const std::string& line) {
      if (line.rfind(c.cancelAfter, 0) == 0) CancelNetwork();
    });
    try {
      ftp.Connect();
      std::vector<std::string> names;
      ftp.List("file.bin", names);
      ADD_FAILURE() << "the exchange went on after the cancel";
    } catch (const NetFailure& e) {
      EXPECT_EQ(e.Kind(), NetFailureKind::Cancelled) << e.what();
      EXPECT_STREQ(e.what(), "已取消。");
    }
    ftp.Disconnect();
    ResetNetworkCancel();
  }
}

// A run that ends in time is not touched by its deadline, and leaves nothing behind.
TEST(RunDeadline, ARunThatEndsInTimeIsNotTouched) {
  ScriptedSession session;
  session.retr.data = Payload(1000);
  ScriptedFtpServer server(session);
  FtpSession ftp(ServerAt(server), DataConnections::Active, Waits());
  ResetNetworkCancel();
  const RunDeadline deadline = RunDeadline::FromNow(std::chrono::minutes(5));
  StringSink sink;
  {
    const DeadlineWatch watch(deadline);
    ftp.Connect();
    ftp.Get("file.bin", sink);
    EXPECT_FALSE(watch.Fired());
  }
  EXPECT_EQ(sink.text, session.retr.data);
  EXPECT_FALSE(deadline.Passed());
  EXPECT_GT(deadline.Left().count(), 60000);
}

TEST(FtpSession, AnnouncesTheControlConnectionsOwnAddressInPort) {
  ScriptedFtpServer server{ScriptedSession()};
  FtpSession ftp(ServerAt(server), DataConnections::Active, Waits());
  ftp.Connect();
  std::vector<std::string> lines;
  ftp.List("  QW47TN1234001.MZQD \t", lines);
  ftp.Disconnect();
  ASSERT_TRUE(server.WaitSessionsEnded(1));
  const std::vector<std::string> commands = server.Commands();
  ASSERT_EQ(commands.size(), 7u);
  EXPECT_EQ(commands[4].rfind("PORT 127,0,0,1,", 0), 0u) << commands[4];
  EXPECT_EQ(commands[5], "NLST QW47TN1234001.MZQD");
  EXPECT_EQ(commands[6], "<closed>");
}

// An IPv6 address is taken as the user writes it, with or without brackets; a refused
// connection names the endpoint and the system's reason, never a bare number.
TEST(Socket, ConnectsToAnIPv6AddressWithOrWithoutBrackets) {
  Socket listener = Socket::Listen([] {
    Endpoint any;
    any.v6 = true;
    any.address6[15] = 1;
    return any;
  }());
  const uint16_t port = listener.LocalEndpoint().port;
  for (const char* host : {"::1", "[::1]"}) {
    SCOPED_TRACE(host);
    Socket s = Socket::Connect(host, port, Deadline::AfterMs(20000));
    EXPECT_EQ(s.PeerEndpoint().ToString(), "[::1]:" + std::to_string(port));
    Socket accepted = listener.Accept(Deadline::AfterMs(20000));
    EXPECT_TRUE(accepted.PeerEndpoint().SameAddress(s.LocalEndpoint()));
  }
  listener.Close();
  const std::string failure =
      FailureText([&] { Socket::Connect("[::1]", port, Deadline::AfterMs(20000)); });
  const std::string lead = "无法连接到服务器 [::1]:" + std::to_string(port) + "：";
  EXPECT_EQ(failure.substr(0, lead.size()), lead) << failure;
  EXPECT_GT(failure.size(), lead.size()) << failure;
  EXPECT_EQ(failure.find("rror"), std::string::npos) << failure;
  std::printf("  refused over IPv6: %s\n", failure.c_str());
}

TEST(FtpSession, RefusesALineBreakInAnythingSent) {
  const struct {
    const char* user;
    const char* password;
    const char* file;
    std::string error;
  } cases[] = {
      {"te\r\nst", "secret", "f", "用户名中不能含有回车或换行字符。"},
      {"test", "sec\nret", "f", "密码中不能含有回车或换行字符。"},
      {"test", "secret", "f\rDELE x", "文件名中不能含有回车或换行字符。"},
  };
  ScriptedFtpServer server{ScriptedSession()};
  int sessions = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    FtpServer login = ServerAt(server);
    login.user = c.user;
    login.password = c.password;
    FtpSession ftp(login, DataConnections::Active, Waits());
    EXPECT_EQ(FailureText([&] {
                ftp.Connect();
                ++sessions;
                std::vector<std::string> lines;
                ftp.List(c.file, lines);
              }),
              c.error);
  }
  ASSERT_TRUE(server.WaitSessionsEnded(sessions));
  for (const std::string& line : server.Commands()) {
    EXPECT_EQ(line.find("st"), line.rfind("USER test", 0) == 0 ? 7u : std::string::npos) << line;
    EXPECT_EQ(line.find("DELE"), std::string::npos);
  }
}

}  // namespace
}  // namespace autoreg::net
