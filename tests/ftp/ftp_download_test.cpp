// FtpDownloader against the scripted server: the exchange, the probe's verdict, the failure texts
// and what becomes of the local file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>

#include "common/scoped.h"
#include "ftp/downloader.h"
#include "ftp/replacement_file.h"
#include "ftp/texts.h"
#include "local_files.h"
#include "net/texts.h"
#include "scripted_ftp_server.h"
#include "tests/support/failure_text.h"

#ifdef _WIN32
#include <windows.h>

#include "common/scoped.h"
#include "common/wide.h"
#endif

namespace autoreg {
namespace {

using testing::ListDir;
using testing::ReadLocal;
using testing::ScriptedFtpServer;
using testing::ScriptedSession;
using testing::ScriptedTransfer;
using testing::TempDir;
using testing::WriteLocal;

const std::string kName = "QW47TN1234001.MZQD";
const std::string kServed = std::string("registration\r\n\x00\xff\x1a\n", 18) + "end";
const std::string kPrevious = "the previous registration file, longer than the new one by far";
const std::string kNotFound = "服务器上没有本机的注册文件。";
// The leads and causes of the boxes, each with the separator that follows it.
const std::string kConnectFailure = std::string(ftp_texts::kConnectFailure) + "\r\r";
const std::string kLoginRefused = std::string(ftp_texts::kLoginRefused) + "\r\r";
const std::string kDataFailure = std::string(ftp_texts::kDataConnectionFailure) + "\r\r";
const std::string kRetrieveFailure = std::string(ftp_texts::kRetrieveFailure) + "\r\r";
const std::string kBusy = std::string(ftp_texts::kServerBusy) + "\r\r";
const std::string kBrokeProtocol = std::string(ftp_texts::kServerBrokeProtocol) + "\r\r";
const std::string kActiveHint = std::string(ftp_texts::kActiveDataConnection) + "\r\r";
const std::string kPassiveHint = std::string(ftp_texts::kPassiveDataConnection) + "\r\r";
const std::string kPort = "PORT";  // stands for a PORT line announcing 127.0.0.1
const std::string kPasv = "PASV";

// What the user reads of the failure f() raises: its lead and cause, or "<no failure>". The
// advice is the staff's, and never names itself there: a settings key in the lead or the
// cause would reach the taxpayer's box.
template <typename F>
std::string FailureText(F&& f, std::string* advice = nullptr) {
  try {
    f();
  } catch (const Failure& e) {
    if (advice) *advice = e.Advice();
    const std::string told = JoinParts({e.Lead(), e.Cause()});
    for (const char* key : {"autoreg.ini", "[ftp]", "mode=", "tls=", "fingerprint="})
      EXPECT_EQ(told.find(key), std::string::npos) << key << " in " << told;
    return told;
  } catch (const Exception& e) {
    return e.what();
  }
  return "<no failure>";
}

// The script of a session that ends in a successful download. Tests take a fresh copy and spoil
// one aspect of it, so the failure they expect comes from that change alone.
ScriptedSession Served() {
  ScriptedSession s;
  s.retr.data = kServed;
  return s;
}

// The commands the server saw, with each PORT checked and shortened to "PORT".
std::vector<std::string> Seen(const ScriptedFtpServer& server) {
  // The last two numbers of a PORT line carry the listening port, which differs from run to run,
  // so a line such as "PORT 127,0,0,1,200,13" could not be compared as it is. The address part is
  // checked here, and the line is then cut to kPort. The check is an EXPECT, so a wrong address is
  // reported and the list is still returned for comparison.
  std::vector<std::string> out;
  for (const std::string& line : server.Commands()) {
    if (line.rfind("PORT ", 0) == 0) {
      EXPECT_EQ(line.rfind("PORT 127,0,0,1,", 0), 0u) << line;
      out.push_back(kPort);
    } else {
      out.push_back(line);
    }
  }
  return out;
}

// The login when each step is accepted. A test whose login stops or skips a step writes its own
// shorter list, such as the one without PASS when USER is answered 230.
std::vector<std::string> Login() { return {"USER test", "PASS secret", "TYPE I", "SYST"}; }
// Joins command lists so that an expectation reads in the order of the exchange: Login() + kProbe
// + kRetrieve + kClosed. The left list is taken by value and extended, which leaves the shared
// constants unchanged. A bare braced list cannot be an operand, hence the spelled-out
// std::vector<std::string>{...} in the tables.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// The probe asks for a name list of the one file. NLST sends its answer over a data connection, so
// PORT has to come first.
const std::vector<std::string> kProbe = {kPort, "NLST " + kName};
// The second question, after a name list that does not list the file.
const std::vector<std::string> kSize = {"SIZE " + kName};
// The retrieval announces a port of its own; the one used by the probe is not reused.
const std::vector<std::string> kRetrieve = {kPort, "RETR " + kName};
// The mark the scripted server puts in its command list when a session ends. CheckDownload counts
// the entries that begin with '<' to learn how many sessions to wait for, so no expected command
// may begin with that character.
const std::vector<std::string> kClosed = {"<closed>"};
// Probe and retrieval in passive mode, following the login. As in active mode, each of the two
// transfers sets up its own data connection, here with PASV.
const std::vector<std::string> kPassiveRun = {kPasv, "NLST " + kName, kPasv, "RETR " + kName};

// The scripted server's address and the login it expects, in mode.
FtpOptions At(const ScriptedFtpServer& server, FtpMode mode = FtpMode::Active) {
  FtpOptions options;
  options.host = "127.0.0.1";
  options.port = server.Port();
  options.user = "test";
  options.password = "secret";
  options.mode = mode;
  return options;
}

// The waits for a reply, the server's data connection and each read, all of ms.
FtpLimits Waits(int ms) {
  FtpLimits limits;
  limits.replyTimeout = limits.acceptTimeout = limits.readTimeout = ms;
  return limits;
}

struct Outcome {
  std::string error;  // empty: the download succeeds
  std::vector<std::string> commands;
  std::optional<std::string> advice = {};  // the failure's advice for the staff, when checked
};

// Runs one Download of `local` (relative to a fresh directory holding the previous file)
// against a server following `session`, and checks the outcome and the local file.
void CheckDownload(const ScriptedSession& session, const Outcome& expected,
                   const std::string& local = kName, const std::string& user = "test",
                   int timeoutMs = 20000, FtpMode mode = FtpMode::Active) {
  TempDir dir("ftp-下载");
  WriteLocal(dir / kName, kPrevious);
  ScriptedFtpServer server(session);
  FtpLimits limits = Waits(timeoutMs);
  limits.autoAcceptTimeout = 1000;
  FtpDownloader ftp(limits);
  FtpOptions options = At(server, mode);
  options.user = user;
  const std::string path = local.size() > 1 && local[1] == ':' ? local : dir / local;
  std::string advice;
  const std::string error = FailureText([&] { ftp.Download(options, path, kNotFound); }, &advice);
  EXPECT_EQ(error, expected.error.empty() ? "<no failure>" : expected.error);
  if (expected.advice) {
    EXPECT_EQ(advice, *expected.advice);
  }
  EXPECT_FALSE(ftp.Connected());
  const auto sessions = std::count_if(expected.commands.begin(), expected.commands.end(),
                                      [](const std::string& c) { return c[0] == '<'; });
  ASSERT_TRUE(server.WaitSessionsEnded(static_cast<int>(sessions)));
  EXPECT_EQ(Seen(server), expected.commands);
  const bool replaced = expected.error.empty() && path == dir / kName;
  EXPECT_EQ(ReadLocal(dir / kName), replaced ? kServed : kPrevious);
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{kName}) << "a temporary was left";
}

// One row of a table: `change` edits a fresh Served() script, and `expected` says what the
// download must then do. The name goes into the trace, so that a failure points to its row.
struct Case {
  const char* name;
  std::function<void(ScriptedSession&)> change;
  Outcome expected;
};

TEST(FtpDownloaderDownload, FollowsTheExchangeAndJudgesEachReply) {
  const std::vector<Case> cases = {
      {"success", [](ScriptedSession&) {}, {"", Login() + kProbe + kRetrieve + kClosed}},
      {"USER answered 230 sends no PASS",
       [](ScriptedSession& s) { s.replies["USER"] = "230 No password needed.\r\n"; },
       {"",
        std::vector<std::string>{"USER test", "TYPE I", "SYST"} + kProbe + kRetrieve + kClosed}},
      {"SYST answered 500",
       [](ScriptedSession& s) { s.replies["SYST"] = "500 Unknown command.\r\n"; },
       {"", Login() + kProbe + kRetrieve + kClosed}},
      {"SYST answered 200",
       [](ScriptedSession& s) { s.replies["SYST"] = "200 UNIX.\r\n"; },
       {"", Login() + kProbe + kRetrieve + kClosed}},
      {"SYST answered 502",
       [](ScriptedSession& s) { s.replies["SYST"] = "502 SYST not understood.\r\n"; },
       {kConnectFailure + "SYST not understood.", Login() + kClosed}},
      {"1xx before the greeting",
       [](ScriptedSession& s) { s.greeting = "120 Ready in a moment.\r\n220 Ready.\r\n"; },
       {"", Login() + kProbe + kRetrieve + kClosed}},
      {"a bare code inside a multi-line reply",
       [](ScriptedSession& s) { s.replies["PASS"] = "230-Welcome\r\n230\r\n230 Logged in.\r\n"; },
       {"", Login() + kProbe + kRetrieve + kClosed}},
      {"greeting 421",
       [](ScriptedSession& s) { s.greeting = "421-Too many users.\r\n421 Try later.\r\n"; },
       {kConnectFailure + kBusy + "Too many users.\r\nTry later.", kClosed}},
      {"USER answered 530",
       [](ScriptedSession& s) { s.replies["USER"] = "530 Not allowed.\r\n"; },
       {kLoginRefused + "Not allowed.", std::vector<std::string>{"USER test"} + kClosed}},
      {"wrong password",
       [](ScriptedSession& s) { s.replies["PASS"] = "530 Login incorrect.\r\n"; },
       {kLoginRefused + "Login incorrect.",
        std::vector<std::string>{"USER test", "PASS secret"} + kClosed}},
      {"reply text in the server's code page",
       [](ScriptedSession& s) { s.replies["PASS"] = "530 \xB5\xC7\xC2\xBC\xCA\xA7\xB0\xDC\r\n"; },
       {kLoginRefused + "登录失败",
        std::vector<std::string>{"USER test", "PASS secret"} + kClosed}},
      {"TYPE I refused",
       [](ScriptedSession& s) { s.replies["TYPE"] = "504 Not implemented for that type.\r\n"; },
       {kConnectFailure + "Not implemented for that type.",
        std::vector<std::string>{"USER test", "PASS secret", "TYPE I"} + kClosed}},
      {"server hangs up during the login",
       [](ScriptedSession& s) { s.replies["PASS"] = testing::kCloseConnection; },
       {kConnectFailure + "服务器关闭了连接。",
        std::vector<std::string>{"USER test", "PASS secret"} + kClosed}},
      {"NLST answered 550",
       [](ScriptedSession& s) { s.nlst.preliminary = "550 No such file or directory.\r\n"; },
       {kNotFound, Login() + kProbe + kSize + kClosed}},
      {"empty name list",
       [](ScriptedSession& s) { s.nlst.data = ""; },
       {kNotFound, Login() + kProbe + kSize + kClosed}},
      {"name list of one empty line",
       [](ScriptedSession& s) { s.nlst.data = "\r\n"; },
       {"", Login() + kProbe + kRetrieve + kClosed}},
      {"name list of other names",
       [](ScriptedSession& s) { s.nlst.data = "other.txt\nreadme"; },
       {"", Login() + kProbe + kRetrieve + kClosed}},
      {"PORT refused on the probe",
       [](ScriptedSession& s) { s.replies["PORT"] = "500 Illegal PORT command.\r\n"; },
       {kDataFailure + kActiveHint + "Illegal PORT command.",
        Login() + std::vector<std::string>{kPort} + kClosed}},
      {"probe ends in 426",
       [](ScriptedSession& s) { s.nlst.closing = "426 Transfer aborted.\r\n"; },
       {kConnectFailure + "Transfer aborted.", Login() + kProbe + kClosed}},
      {"RETR refused 553",
       [](ScriptedSession& s) { s.retr.preliminary = "553 Not allowed.\r\n"; },
       {kRetrieveFailure + "Not allowed.", Login() + kProbe + kRetrieve + kClosed}},
      {"retrieval ends in 426",
       [](ScriptedSession& s) { s.retr.closing = "426 Connection closed; transfer aborted.\r\n"; },
       {kRetrieveFailure + "Connection closed; transfer aborted.",
        Login() + kProbe + kRetrieve + kClosed}},
      {"zero-byte file",
       [](ScriptedSession& s) { s.retr.data = ""; },
       {ftp_texts::kEmptyFile, Login() + kProbe + kRetrieve + kClosed}},
      {"fewer bytes than the 150 announced",
       [](ScriptedSession& s) {
         s.retr.preliminary = "150 Opening BINARY mode data connection for " + kName + " (" +
                              std::to_string(kServed.size() + 1) + " bytes).\r\n";
       },
       {kRetrieveFailure + "文件传输不完整：服务器说明共 22 字节，只收到 21 字节。",
        Login() + kProbe + kRetrieve + kClosed}},
      {"the size the 150 announced",
       [](ScriptedSession& s) {
         s.retr.preliminary = "150 Opening BINARY mode data connection for " + kName + " (" +
                              std::to_string(kServed.size()) + " bytes).\r\n";
       },
       {"", Login() + kProbe + kRetrieve + kClosed}},
      {"retrieval ends in 450",
       [](ScriptedSession& s) { s.retr.closing = "450 Transfer aborted.\r\n226 Ok anyway.\r\n"; },
       {kRetrieveFailure + "Transfer aborted.", Login() + kProbe + kRetrieve + kClosed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSession session = Served();
    c.change(session);
    CheckDownload(session, c.expected);
  }
}

// The advice is for whoever keeps the settings, worded for the mode in use: auto has tried
// both modes, and a server closing down or a reply of its own is no setting's matter.
TEST(FtpDownloaderDownload, TheAdviceIsTheStaffsAndFitsTheModeInUse) {
  struct Case {
    const char* name;
    FtpMode mode;
    std::function<void(ScriptedSession&)> change;
    std::string advice;
  };
  const Case cases[] = {
      {"wrong password", FtpMode::Active,
       [](ScriptedSession& s) { s.replies["PASS"] = "530 Login incorrect.\r\n"; },
       ftp_texts::kCheckLogin},
      {"encryption demanded", FtpMode::Active,
       [](ScriptedSession& s) {
         s.replies["PASS"] = "530 Non-anonymous sessions must use encryption.\r\n";
       },
       ftp_texts::kTurnTlsOn},
      {"active: PORT refused", FtpMode::Active,
       [](ScriptedSession& s) { s.replies["PORT"] = "500 Illegal PORT command.\r\n"; },
       ftp_texts::kTryPassive},
      {"passive: PASV refused", FtpMode::Passive,
       [](ScriptedSession& s) { s.replies["PASV"] = "502 Command not implemented.\r\n"; },
       ftp_texts::kTryActiveOrCall},
      {"auto: neither mode", FtpMode::Auto,
       [](ScriptedSession& s) {
         s.replies["PORT"] = "500 Illegal PORT command.\r\n";
         s.replies["PASV"] = "502 Command not implemented.\r\n";
       },
       ""},
      {"server full", FtpMode::Active,
       [](ScriptedSession& s) { s.greeting = "421 Too many users.\r\n"; }, ""},
      {"TYPE I refused", FtpMode::Active,
       [](ScriptedSession& s) { s.replies["TYPE"] = "504 Not implemented for that type.\r\n"; },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSession session = Served();
    c.change(session);
    TempDir dir("ftp-advice");
    ScriptedFtpServer server(session);
    FtpLimits limits = Waits(5000);
    limits.autoAcceptTimeout = 1000;
    FtpDownloader ftp(limits);
    std::string advice = "<none>";
    const std::string told =
        FailureText([&] { ftp.Download(At(server, c.mode), dir / kName, kNotFound); }, &advice);
    EXPECT_NE(told, "<no failure>");
    EXPECT_EQ(advice, c.advice) << told;
  }
}

TEST(FtpDownloaderDownload, AsksTheServerForTheNameAfterTheLastBackslashOrColon) {
  const struct {
    std::string local;
    std::string asked;
  } cases[] = {
      {"子目录\\sub\\" + kName, kName},
      {"C:" + kName, kName},
      {"C:\\程序\\D:" + kName, kName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.local);
    ScriptedSession session = Served();
    session.nlst.preliminary = "550 No such file.\r\n";
    CheckDownload(
        session,
        {kNotFound,
         Login() + std::vector<std::string>{kPort, "NLST " + c.asked, "SIZE " + c.asked} + kClosed},
        c.local);
  }
}

TEST(FtpDownloaderDownload, SendsTheUserNameInTheAnsiCodePage) {
  CheckDownload(
      Served(),
      {"", std::vector<std::string>{"USER \xB2\xE2\xCA\xD4", "PASS secret", "TYPE I", "SYST"} +
               kProbe + kRetrieve + kClosed},
      kName, "测试");
}

TEST(FtpDownloaderDownload, NamesTheWaitThatRanOutOfTime) {
  const std::string kReplyTimeout = "等待服务器应答超时（1 秒）。";
  const std::string kNoReplyNoConnection = "等待服务器应答或连入本机建立数据连接超时（1 秒）。";
  const std::vector<Case> cases = {
      {"no greeting",
       [](ScriptedSession& s) { s.greeting = ""; },
       {kConnectFailure + kReplyTimeout, kClosed}},
      {"no reply to USER",
       [](ScriptedSession& s) { s.replies["USER"] = ""; },
       {kConnectFailure + kReplyTimeout, std::vector<std::string>{"USER test"} + kClosed}},
      {"no reply to SYST",
       [](ScriptedSession& s) { s.replies["SYST"] = ""; },
       {kConnectFailure + kReplyTimeout, Login() + kClosed}},
      {"a greeting that dribbles past the reply's time",
       [](ScriptedSession& s) { s.greetingByteEveryMs = 100; },
       {kConnectFailure + kReplyTimeout, kClosed}},
      {"no reply to PORT on the probe",
       [](ScriptedSession& s) { s.replies["PORT"] = ""; },
       {kConnectFailure + kReplyTimeout, Login() + std::vector<std::string>{kPort} + kClosed}},
      {"no data connection for the probe",
       [](ScriptedSession& s) {
         s.nlst.connect = ScriptedTransfer::Connect::Never, s.nlst.closing = "";
       },
       {kDataFailure + kActiveHint + "等待服务器建立数据连接超时（1 秒）。",
        Login() + kProbe + kClosed}},
      {"no reply to NLST: in active mode, no connection back either",
       [](ScriptedSession& s) { s.nlst.preliminary = ""; },
       {kDataFailure + kActiveHint + kNoReplyNoConnection, Login() + kProbe + kClosed}},
      {"retrieval data stops",
       [](ScriptedSession& s) { s.retr.stallData = true; },
       {kRetrieveFailure + "等待服务器发送数据超时（1 秒）。",
        Login() + kProbe + kRetrieve + kClosed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSession session = Served();
    c.change(session);
    CheckDownload(session, c.expected, kName, "test", 1000);
  }
}

TEST(FtpDownloaderDownload, RefusesALineBreakInTheFileNameBeforeConnecting) {
  TempDir dir("ftp-name");
  ScriptedFtpServer server(Served());
  FtpDownloader ftp;
  EXPECT_EQ(FailureText([&] { ftp.Download(At(server), dir / (kName + "\r\nDELE x"), kNotFound); }),
            "文件名中不能含有回车或换行字符。");
  // The next download is the server's first session: the refused one never connected.
  ftp.Download(At(server), dir / kName, kNotFound);
  ASSERT_TRUE(server.WaitSessionsEnded(1));
  EXPECT_EQ(Seen(server), Login() + kProbe + kRetrieve + kClosed);
}

TEST(FtpDownloaderDownload, TwoDownloadsMakeTwoLoginsAndTheFirstFailureDoesNotCarryOver) {
  TempDir dir("ftp-twice");
  ScriptedSession refused = Served();
  refused.replies["PASS"] = "530 Login incorrect.\r\n";
  ScriptedFtpServer server({refused, Served(), Served()});
  FtpDownloader ftp;
  EXPECT_EQ(FailureText([&] { ftp.Download(At(server), dir / kName, kNotFound); }),
            kLoginRefused + "Login incorrect.");
  EXPECT_FALSE(ftp.Connected());
  ftp.Download(At(server), dir / kName, kNotFound);
  EXPECT_FALSE(ftp.Connected());
  ftp.Download(At(server), dir / kName, kNotFound);
  ASSERT_TRUE(server.WaitSessionsEnded(3));
  const auto once = Login() + kProbe + kRetrieve + kClosed;
  const std::vector<std::string> refusedLogin = {"USER test", "PASS secret", "<closed>"};
  EXPECT_EQ(Seen(server), refusedLogin + once + once);
  EXPECT_EQ(ReadLocal(dir / kName), kServed);
}

// Each exchange logs in and makes its data connections as its own options say: nothing of
// the one before (its login, its mode) is left in the downloader for the next.
TEST(FtpDownloaderDownload, EachExchangeLogsInAndConnectsAsItsOwnOptionsSay) {
  TempDir dir("ftp-options");
  ScriptedFtpServer server({Served(), Served()});
  FtpDownloader ftp;
  FtpOptions other = At(server, FtpMode::Passive);
  other.user = "someone";
  other.password = "else";
  EXPECT_TRUE(ftp.Check(other, kName));
  EXPECT_TRUE(ftp.PassiveUsed());
  EXPECT_FALSE(ftp.Connected());
  ftp.Download(At(server), dir / kName, kNotFound);
  EXPECT_FALSE(ftp.PassiveUsed());
  EXPECT_FALSE(ftp.Connected());
  ASSERT_TRUE(server.WaitSessionsEnded(2));
  const std::vector<std::string> otherLogin = {"USER someone", "PASS else", "TYPE I",
                                               "SYST",         kPasv,       "NLST " + kName};
  EXPECT_EQ(Seen(server), otherLogin + kClosed + Login() + kProbe + kRetrieve + kClosed);
  EXPECT_EQ(ReadLocal(dir / kName), kServed);
}

TEST(FtpDownloaderDownload, ReportsAConnectionThatCannotBeMade) {
  uint16_t port;
  {
    net::Socket closed = net::Socket::Listen(net::Endpoint{0x7F000001, 0});
    port = closed.LocalEndpoint().port;
  }
  FtpDownloader ftp;
  FtpOptions options;
  options.host = "127.0.0.1";
  options.port = port;
  options.user = "test";
  options.password = "secret";
  const std::string error = FailureText([&] { ftp.Download(options, "x\\" + kName, kNotFound); });
  const std::string expected =
      kConnectFailure + "无法连接到服务器 127.0.0.1:" + std::to_string(port) + "：";
  EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
  EXPECT_GT(error.size(), expected.size()) << "no reason given";
  EXPECT_FALSE(ftp.Connected());
}

// Ways a destination cannot be written; each returns the path to download to. The message
// names the file that could not be made: the destination, or the temporary file beside it
// ("<destination>.<random>.download").
struct Unwritable {
  // `prepare` sets up the obstacle in the fresh directory and returns the path to pass to
  // Download. `namesTheTemporary` tells which of the two files the message must name.
  const char* name;
  std::function<std::string(const TempDir&)> prepare;
  bool namesTheTemporary = false;
};

// The file a "无法创建文件“...”。..." message names.
std::string NamedFile(const std::string& message) {
  // Cuts the name out from between the opening phrase and the first closing quote that is followed
  // by a full stop. A message of another form gives the marker text, which equals no path and so
  // fails the caller's comparison while showing what went wrong.
  const std::string open = "无法创建文件“";
  const size_t close = message.find("”。");
  if (message.rfind(open, 0) != 0 || close == std::string::npos) return "<not a file error>";
  return message.substr(open.size(), close - open.size());
}

TEST(FtpDownloaderDownload, RaisesTheFileErrorAfterTheProbeAndSendsNoRetr) {
  std::vector<Unwritable> cases = {
      {"directory missing", [](const TempDir& d) { return d / "缺少的目录\\" + kName; }, true},
      {"destination is a directory",
       [](const TempDir& d) {
         std::filesystem::create_directory(testing::FsPath(d / kName));
         return d / kName;
       }},
  };
#ifdef _WIN32
  cases.push_back({"read-only file", [](const TempDir& d) {
                     WriteLocal(d / kName, kPrevious);
                     SetFileAttributesW(Widen(d / kName).c_str(), FILE_ATTRIBUTE_READONLY);
                     return d / kName;
                   }});
#endif
  for (const Unwritable& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("ftp-unwritable");
    const std::string path = c.prepare(dir);
    ScriptedFtpServer server(Served());
    FtpDownloader ftp;
    const std::string error = FailureText([&] { ftp.Download(At(server), path, kNotFound); });
    const std::string named = NamedFile(error);
    if (c.namesTheTemporary) {
      EXPECT_EQ(named.rfind(path + ".", 0), 0u) << error;
      EXPECT_EQ(named.size() - named.rfind(".download"), 9u) << error;
      EXPECT_GT(named.size(), path.size() + 10) << error;
    } else {
      EXPECT_EQ(named, path) << error;
    }
    EXPECT_FALSE(ftp.Connected());
    ASSERT_TRUE(server.WaitSessionsEnded(1));
    EXPECT_EQ(Seen(server), Login() + kProbe + kClosed);
#ifdef _WIN32
    SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
  }
}

#ifdef _WIN32
TEST(FtpDownloaderDownload, AFileHeldOpenByAnotherProgramIsLeftAsItWas) {
  TempDir dir("ftp-held");
  WriteLocal(dir / kName, kPrevious);
  FileHandle held(CreateFileW(Widen(dir / kName).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(held);
  ScriptedFtpServer server(Served());
  FtpDownloader ftp;
  EXPECT_EQ(NamedFile(FailureText([&] { ftp.Download(At(server), dir / kName, kNotFound); })),
            dir / kName);
  held.reset();
  ASSERT_TRUE(server.WaitSessionsEnded(1));
  EXPECT_EQ(Seen(server), Login() + kProbe + kClosed);
  EXPECT_EQ(ReadLocal(dir / kName), kPrevious);
}
#endif

// What a killed run may have left beside the registration file: its temporaries, read-only
// and in either case as Windows may show them. Files named otherwise are not ours and stay,
// even when they look alike.
TEST(FtpDownloaderDownload, RemovesLeftoverTemporariesAndGivesTheNewFileOrdinaryAttributes) {
  namespace fs = std::filesystem;
  TempDir dir("ftp-leftover");
  const std::vector<std::string> leftovers = {kName + ".0123456789abcdef.download",
                                              kName + ".FEDCBA9876543210.DOWNLOAD"};
  for (const std::string& name : leftovers) {
    WriteLocal(dir / name, "left by a killed run");
    fs::permissions(testing::FsPath(dir / name),
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  std::vector<std::string> others = {"other.download", kName + ".download",
                                     kName + ".0123456789abcde.download",
                                     kName + ".0123456789abcdeg.download"};
  for (const std::string& name : others) WriteLocal(dir / name, "not ours");
  ScriptedFtpServer server(Served());
  FtpDownloader ftp;
  ftp.Download(At(server), dir / kName, kNotFound);
  EXPECT_EQ(ReadLocal(dir / kName), kServed);
  others.push_back(kName);
  std::sort(others.begin(), others.end());
  EXPECT_EQ(ListDir(dir.Path()), others);
  const fs::perms perms = fs::status(testing::FsPath(dir / kName)).permissions();
  EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none) << "the new file is read-only";
}

// A link planted under a temporary's name: neither it nor what it points to is written, and
// the clean-up removes the link, not its target.
TEST(FtpDownloaderDownload, NeverWritesThroughALinkPlantedBesideTheFile) {
  namespace fs = std::filesystem;
  TempDir dir("ftp-link");
  TempDir elsewhere("ftp-link-target");
  const std::string target = elsewhere / "precious";
  WriteLocal(target, "precious content");
  std::error_code ec;
  fs::create_symlink(testing::FsPath(target),
                     testing::FsPath(dir / (kName + ".0123456789abcdef.download")), ec);
  if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
  ScriptedFtpServer server(Served());
  FtpDownloader ftp;
  ftp.Download(At(server), dir / kName, kNotFound);
  EXPECT_EQ(ReadLocal(target), "precious content");
  EXPECT_EQ(ReadLocal(dir / kName), kServed);
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(testing::FsPath(dir / kName))));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{kName});
}

// A hard link planted under a temporary's name to a read-only file elsewhere: that file's
// attributes are the link's too, so clearing them to remove the leftover would make the other
// file writable. The leftover is left, and the other file keeps its content and attributes.
TEST(TFtpDownload, LeavesALeftoverThatIsAHardLinkToAnotherFile) {
  namespace fs = std::filesystem;
  TempDir dir("ftp-hardlink");
  TempDir elsewhere("ftp-hardlink-target");
  const std::string target = elsewhere / "precious";
  const std::string leftover = kName + ".0123456789abcdef.download";
  WriteLocal(target, "precious content");
  const fs::perms writable =
      fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(testing::FsPath(target), writable, fs::perm_options::remove);
  const fs::perms before = fs::status(testing::FsPath(target)).permissions();
  std::error_code ec;
  fs::create_hard_link(testing::FsPath(target), testing::FsPath(dir / leftover), ec);
  if (ec) GTEST_SKIP() << "no hard links here: " << ec.message();
  ScriptedFtpServer server(Served());
  FtpDownloader ftp;
  ftp.Download(At(server), dir / kName, kNotFound);
  EXPECT_EQ(ReadLocal(dir / kName), kServed);
  EXPECT_EQ(ReadLocal(target), "precious content");
  EXPECT_EQ(fs::status(testing::FsPath(target)).permissions(), before);
  EXPECT_EQ(fs::status(testing::FsPath(target)).permissions() & writable, fs::perms::none);
  EXPECT_EQ(ReadLocal(dir / leftover), "precious content") << "the link was removed";
  fs::permissions(testing::FsPath(target), fs::perms::owner_write, fs::perm_options::add);
}

#ifndef _WIN32
// A user who may change the program's folder swaps it, while the run is in it, for a link to
// another folder: after the leftovers were listed, and after the file was downloaded. The
// run works on in the folder it opened, stops with a failure saying the folder was swapped,
// and removes or writes nothing in the other folder; the earlier file stays.
TEST(FtpDownloaderDownload, AFolderSwappedForALinkDuringTheRunLeadsNowhereElse) {
  namespace fs = std::filesystem;
  using Moment = ReplacementFolder::Moment;
  const std::string leftover = kName + ".0123456789abcdef.download";
  for (const Moment moment : {Moment::LeftoversListed, Moment::BeforeCommit}) {
    SCOPED_TRACE(moment == Moment::LeftoversListed ? "after the listing" : "before the commit");
    TempDir root("ftp-swap");
    const std::string folder = root / "程序";
    const std::string moved = root / "程序-原来的";
    const std::string elsewhere = root / "别处";
    fs::create_directory(testing::FsPath(folder));
    fs::create_directory(testing::FsPath(elsewhere));
    WriteLocal(folder + "\\" + kName, kPrevious);
    WriteLocal(folder + "\\" + leftover, "left by a killed run");
    WriteLocal(elsewhere + "\\" + kName, "precious");
    WriteLocal(elsewhere + "\\" + leftover, "precious too");
    bool swapped = false;
    ReplacementFolder::TestHook() = [&](Moment now) {
      if (now != moment) return;
      // What the user sees in the folder is planted in the other one too, so that a step
      // made by path there would find the same names.
      for (const std::string& name : ListDir(folder))
        if (!ReadLocal(elsewhere + "\\" + name))
          WriteLocal(elsewhere + "\\" + name, *ReadLocal(folder + "\\" + name));
      fs::rename(testing::FsPath(folder), testing::FsPath(moved));
      fs::create_directory_symlink(testing::FsPath(elsewhere), testing::FsPath(folder));
      swapped = true;
    };
    const ScopeExit unhook([] { ReplacementFolder::TestHook() = nullptr; });
    const auto before = ListDir(elsewhere);
    ScriptedFtpServer server(Served());
    FtpDownloader ftp;
    const std::string error =
        FailureText([&] { ftp.Download(At(server), folder + "\\" + kName, kNotFound); });
    ASSERT_TRUE(swapped);
    EXPECT_EQ(error, ftp_texts::FolderReplaced(folder + "\\" + kName));
    EXPECT_EQ(ReadLocal(moved + "\\" + kName), kPrevious);
    EXPECT_EQ(ReadLocal(elsewhere + "\\" + kName), "precious");
    EXPECT_EQ(ReadLocal(elsewhere + "\\" + leftover), "precious too");
    EXPECT_EQ(ListDir(elsewhere).size(), before.size() + (moment == Moment::BeforeCommit ? 1 : 0))
        << "only what the user planted is there";
    if (moment == Moment::BeforeCommit) {
      EXPECT_EQ(ListDir(moved), std::vector<std::string>{kName}) << "the temporary was left";
    }
  }
}
#endif

TEST(FtpDownloaderDownload, ReadsTheModeSetting) {
  const struct {
    const char* text;
    std::string result;
  } cases[] = {
      {"", "active"},
      {"active", "active"},
      {" Passive ", "passive"},
      {"AUTO", "auto"},
      {"pasv", ftp_texts::BadMode("pasv")},
      {"active;", ftp_texts::BadMode("active;")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string mode;
    const std::string failure = FailureText([&] {
      const FtpMode m = ParseFtpMode(c.text);
      mode = m == FtpMode::Active ? "active" : m == FtpMode::Passive ? "passive" : "auto";
    });
    EXPECT_EQ(mode.empty() ? failure : mode, c.result);
  }
}

TEST(FtpDownloaderDownload, ReadsTheTlsAndFingerprintSettings) {
  const std::string pin =
      "3a:7F:00:11:22:33:44:55:66:77:88:99:aa:bb:cc:dd:ee:ff:00:11:22:33:44:55:66:77:88:99:aa:bb:"
      "cc:dd";
  const std::string normal = "3a7f00112233445566778899aabbccddeeff00112233445566778899aabbccdd";
  const struct {
    const char* tls;
    std::string fingerprint;
    std::string result;  // "off", "explicit" or "explicit <fingerprint>", or the failure
  } cases[] = {
      {"", "", "off"},
      {" OFF ", "", "off"},
      {"Explicit", "", "explicit"},
      {"explicit", " " + pin + " ", "explicit " + normal},
      {"explicit", normal, "explicit " + normal},
      {"implicit", "", ftp_texts::BadTls("implicit")},
      {"on", "", ftp_texts::BadTls("on")},
      {"explicit", normal.substr(1), ftp_texts::BadFingerprint(normal.substr(1))},
      {"explicit", normal + "00", ftp_texts::BadFingerprint(normal + "00")},
      {"explicit", "zz" + normal.substr(2), ftp_texts::BadFingerprint("zz" + normal.substr(2))},
      // A pin without TLS would protect nothing while seeming to.
      {"off", normal, ftp_texts::kFingerprintWithoutTls},
      {"", pin, ftp_texts::kFingerprintWithoutTls},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.tls) + " / " + c.fingerprint);
    std::string result;
    const std::string failure = FailureText([&] {
      const bool tls = ParseFtpTls(c.tls);
      const std::string fingerprint = ParseFtpFingerprint(c.fingerprint, tls);
      result =
          std::string(tls ? "explicit" : "off") + (fingerprint.empty() ? "" : " " + fingerprint);
    });
    EXPECT_EQ(result.empty() ? failure : result, c.result);
  }
}

struct ModeCase {
  const char* name;
  FtpMode mode;
  std::function<void(ScriptedSession&)> change;
  Outcome expected;
};

TEST(FtpDownloaderDownload, PassiveAndAutoModes) {
  using C = ScriptedTransfer::Connect;
  const std::string kBad = "服务器的被动模式（PASV）应答无法识别：";
  // Auto gives up on active mode and asks again on a new connection, logged in anew.
  const auto fallback = [](std::vector<std::string> activeTry) {
    return Login() + activeTry + kClosed + Login() + kPassiveRun + kClosed;
  };
  const std::vector<ModeCase> cases = {
      {"active is the exchange as always",
       FtpMode::Active,
       [](ScriptedSession&) {},
       {"", Login() + kProbe + kRetrieve + kClosed}},
      {"passive", FtpMode::Passive, [](ScriptedSession&) {}, {"", Login() + kPassiveRun + kClosed}},
      {"passive connects to the server whatever address 227 names",
       FtpMode::Passive,
       [](ScriptedSession& s) {
         s.replies["PASV"] = "227 Entering Passive Mode (10,9,8,7,{p1},{p2})\r\n";
       },
       {"", Login() + kPassiveRun + kClosed}},
      {"passive: a 227 without the numbers",
       FtpMode::Passive,
       [](ScriptedSession& s) { s.replies["PASV"] = "227 Entering Passive Mode.\r\n"; },
       {kDataFailure + kPassiveHint + kBad + "Entering Passive Mode.",
        Login() + std::vector<std::string>{kPasv} + kClosed}},
      {"passive: a 227 with a number out of range",
       FtpMode::Passive,
       [](ScriptedSession& s) { s.replies["PASV"] = "227 (127,0,0,1,300,1)\r\n"; },
       {kDataFailure + kPassiveHint + kBad + "(127,0,0,1,300,1)",
        Login() + std::vector<std::string>{kPasv} + kClosed}},
      {"passive: PASV refused",
       FtpMode::Passive,
       [](ScriptedSession& s) { s.replies["PASV"] = "502 Command not implemented.\r\n"; },
       {kDataFailure + kPassiveHint + "Command not implemented.",
        Login() + std::vector<std::string>{kPasv} + kClosed}},
      {"passive: the file is not there",
       FtpMode::Passive,
       [](ScriptedSession& s) { s.nlst.preliminary = "550 No such file.\r\n"; },
       {kNotFound,
        Login() + std::vector<std::string>{kPasv, "NLST " + kName, "SIZE " + kName} + kClosed}},
      {"auto stays active when active works",
       FtpMode::Auto,
       [](ScriptedSession&) {},
       {"", Login() + kProbe + kRetrieve + kClosed}},
      {"auto turns passive when PORT is refused",
       FtpMode::Auto,
       [](ScriptedSession& s) { s.replies["PORT"] = "500 Illegal PORT command.\r\n"; },
       {"", fallback({kPort})}},
      {"auto turns passive on 425",
       FtpMode::Auto,
       [](ScriptedSession& s) { s.nlst.preliminary = "425 Can't open data connection.\r\n"; },
       {"", fallback(kProbe)}},
      {"auto turns passive when the server never connects",
       FtpMode::Auto,
       [](ScriptedSession& s) { s.nlst.connect = C::Ignore; },
       {"", fallback(kProbe)}},
      {"auto: the active attempt's late 425 stays on the old connection",
       FtpMode::Auto,
       [](ScriptedSession& s) {
         s.nlst.connect = C::Ignore;
         s.nlst.lateReply = "425 Failed to establish connection.\r\n";
       },
       {"", fallback(kProbe)}},
      {"auto: a missing file is not asked again",
       FtpMode::Auto,
       [](ScriptedSession& s) { s.nlst.preliminary = "550 No such file.\r\n"; },
       {kNotFound, Login() + kProbe + kSize + kClosed}},
      {"auto: an empty list is not asked again",
       FtpMode::Auto,
       [](ScriptedSession& s) { s.nlst.data = ""; },
       {kNotFound, Login() + kProbe + kSize + kClosed}},
      // In active mode a 421 to PORT or to the transfer is the server's word that it cannot
      // connect back (pyftpdlib's "421 Active data channel timed out."): passive may work.
      {"auto turns passive on 421 to PORT",
       FtpMode::Auto,
       [](ScriptedSession& s) { s.replies["PORT"] = "421 Shutting down.\r\n"; },
       {"", fallback({kPort})}},
      {"auto: passive fails too",
       FtpMode::Auto,
       [](ScriptedSession& s) {
         s.replies["PORT"] = "500 Illegal PORT command.\r\n";
         s.replies["PASV"] = "500 Illegal PASV command.\r\n";
       },
       {kDataFailure + ftp_texts::kNoDataConnection + "\r\r" + "Illegal PASV command.",
        Login() + std::vector<std::string>{kPort} + kClosed + Login() +
            std::vector<std::string>{kPasv} + kClosed}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSession session = Served();
    c.change(session);
    CheckDownload(session, c.expected, kName, "test", 20000, c.mode);
  }
}

struct ProbeCase {
  const char* name;
  FtpMode mode;
  std::function<void(ScriptedSession&)> change;
  std::string error;  // the box; the commands are the probe's
  std::vector<std::string> probe;
};

// Only the server's own answer that the file is not there reads as "not found"; whatever
// else stops the question is a connection failure with its cause, and in active mode a data
// connection that cannot be made says what to set.
TEST(FtpDownloaderDownload, SaysNotFoundOnlyWhenTheServerSaysSo) {
  using C = ScriptedTransfer::Connect;
  const std::string kNoReplyNoConnection = "等待服务器应答或连入本机建立数据连接超时（1 秒）。";
  const std::vector<std::string> kPassiveProbe = {kPasv, "NLST " + kName};
  const std::vector<ProbeCase> cases = {
      {"550 to NLST", FtpMode::Active,
       [](ScriptedSession& s) { s.nlst.preliminary = "550 No such file or directory.\r\n"; },
       kNotFound, kProbe + kSize},
      {"450 to NLST", FtpMode::Active,
       [](ScriptedSession& s) { s.nlst.preliminary = "450 No files found.\r\n"; }, kNotFound,
       kProbe + kSize},
      {"550 after 150, as pure-ftpd may answer", FtpMode::Active,
       [](ScriptedSession& s) {
         s.nlst.data = "";
         s.nlst.closing = "550 No files found\r\n";
       },
       kNotFound, kProbe + kSize},
      {"a listing with no entry", FtpMode::Active, [](ScriptedSession& s) { s.nlst.data = ""; },
       kNotFound, kProbe + kSize},
      {"550 to NLST in passive mode", FtpMode::Passive,
       [](ScriptedSession& s) { s.nlst.preliminary = "550 No such file.\r\n"; }, kNotFound,
       kPassiveProbe + kSize},
      {"the connection closes at NLST", FtpMode::Active,
       [](ScriptedSession& s) { s.nlst.preliminary = testing::kCloseConnection; },
       kConnectFailure + "服务器关闭了连接。", kProbe},
      {"the connection closes at PORT",
       FtpMode::Active,
       [](ScriptedSession& s) { s.replies["PORT"] = testing::kCloseConnection; },
       kConnectFailure + "服务器关闭了连接。",
       {kPort}},
      {"421 to NLST", FtpMode::Active,
       [](ScriptedSession& s) { s.nlst.preliminary = "421 Timeout.\r\n"; },
       kDataFailure + kActiveHint + "Timeout.", kProbe},
      {"421 to PORT",
       FtpMode::Active,
       [](ScriptedSession& s) { s.replies["PORT"] = "421 Server shutting down.\r\n"; },
       kDataFailure + kActiveHint + "Server shutting down.",
       {kPort}},
      {"530 to NLST", FtpMode::Active,
       [](ScriptedSession& s) { s.nlst.preliminary = "530 Please login with USER and PASS.\r\n"; },
       kConnectFailure + "Please login with USER and PASS.", kProbe},
      {"500 to NLST", FtpMode::Active,
       [](ScriptedSession& s) { s.nlst.preliminary = "500 Unknown command.\r\n"; },
       kConnectFailure + "Unknown command.", kProbe},
      {"451 after 150", FtpMode::Active,
       [](ScriptedSession& s) { s.nlst.closing = "451 Local error in processing.\r\n"; },
       kConnectFailure + "Local error in processing.", kProbe},
      {"no reply to NLST", FtpMode::Active, [](ScriptedSession& s) { s.nlst.preliminary = ""; },
       kDataFailure + kActiveHint + kNoReplyNoConnection, kProbe},
      {"active: PORT refused",
       FtpMode::Active,
       [](ScriptedSession& s) { s.replies["PORT"] = "500 Illegal PORT command.\r\n"; },
       kDataFailure + kActiveHint + "Illegal PORT command.",
       {kPort}},
      {"active: 425", FtpMode::Active,
       [](ScriptedSession& s) { s.nlst.preliminary = "425 Can't build data connection.\r\n"; },
       kDataFailure + kActiveHint + "Can't build data connection.", kProbe},
      {"active: 425 after 150", FtpMode::Active,
       [](ScriptedSession& s) {
         s.nlst.connect = C::Never;
         s.nlst.closing = "425 Can't open data connection.\r\n";
       },
       kDataFailure + kActiveHint + "Can't open data connection.", kProbe},
      {"active: no connection from the server", FtpMode::Active,
       [](ScriptedSession& s) { s.nlst.connect = C::Ignore; },
       kDataFailure + kActiveHint + "等待服务器建立数据连接超时（1 秒）。", kProbe},
      {"passive: 425", FtpMode::Passive,
       [](ScriptedSession& s) {
         s.nlst.preliminary = "425 Can't open passive connection.\r\n";
         s.nlst.refuseInPassive = true;
       },
       kDataFailure + kPassiveHint + "Can't open passive connection.", kPassiveProbe},
  };
  for (const ProbeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSession session = Served();
    c.change(session);
    CheckDownload(session, {c.error, Login() + c.probe + kClosed}, kName, "test", 1000, c.mode);
  }
}

struct StepCase {
  const char* step;
  std::function<void(ScriptedSession&)> change;
  std::string box;
  std::function<void(FtpLimits&)> tune = {};
};

// Every box of a failing step starts with a Chinese sentence that names the step and what
// to do; the server's own words, or our account of the wait that ran out, follow it.
TEST(FtpDownloaderDownload, EveryFailureBoxStartsWithAChineseLead) {
  const std::string kReplyTimeout = "等待服务器应答超时（1 秒）。";
  const std::vector<StepCase> cases = {
      {"greeting 421", [](ScriptedSession& s) { s.greeting = "421 Too many connections.\r\n"; },
       kConnectFailure + kBusy + "Too many connections."},
      {"greeting 530", [](ScriptedSession& s) { s.greeting = "530 Not welcome.\r\n"; },
       kLoginRefused + "Not welcome."},
      {"greeting silent", [](ScriptedSession& s) { s.greeting = ""; },
       kConnectFailure + kReplyTimeout},
      {"greeting of 1xx without end",
       [](ScriptedSession& s) {
         s.greeting = "220 Too late.\r\n";
         s.flood = {"", "120 Ready in a moment.\r\n", 6, 300};
       },
       kConnectFailure + kReplyTimeout},
      {"login 530 to USER", [](ScriptedSession& s) { s.replies["USER"] = "530 Denied.\r\n"; },
       kLoginRefused + "Denied."},
      // A server that breaks the protocol: neither the network nor a wait is the matter.
      {"greeting after a flood of 1xx",
       [](ScriptedSession& s) {
         s.flood = {"", "120 Ready in a moment.\r\n", 12, 0};
       },
       kBrokeProtocol + net_texts::kTooManyPreliminary},
      {"a 1xx before the 331",
       [](ScriptedSession& s) { s.replies["USER"] = "120 wait a moment.\r\n"; },
       kBrokeProtocol + net_texts::PreliminaryInsteadOfReply("USER", "wait a moment.")},
      {"an over-long greeting line",
       [](ScriptedSession& s) { s.greeting = "220 " + std::string(70 * 1024, 'x') + "\r\n"; },
       kBrokeProtocol + net_texts::kReplyLineTooLong},
      {"something that is no reply", [](ScriptedSession& s) { s.greeting = "Hello there\r\n"; },
       kBrokeProtocol + net_texts::kNotAReply},
      {"login 530 to PASS",
       [](ScriptedSession& s) { s.replies["PASS"] = "530 Login incorrect.\r\n"; },
       kLoginRefused + "Login incorrect."},
      {"login 421", [](ScriptedSession& s) { s.replies["PASS"] = "421 Closing.\r\n"; },
       kConnectFailure + kBusy + "Closing."},
      {"login 500 to TYPE",
       [](ScriptedSession& s) { s.replies["TYPE"] = "500 TYPE not understood.\r\n"; },
       kConnectFailure + "TYPE not understood."},
      {"probe 421", [](ScriptedSession& s) { s.nlst.preliminary = "421 Timeout.\r\n"; },
       kDataFailure + kActiveHint + "Timeout."},
      {"probe 425",
       [](ScriptedSession& s) { s.nlst.preliminary = "425 Can't open data connection.\r\n"; },
       kDataFailure + kActiveHint + "Can't open data connection."},
      {"retrieval 553", [](ScriptedSession& s) { s.retr.preliminary = "553 Not allowed.\r\n"; },
       kRetrieveFailure + "Not allowed."},
      {"retrieval 421", [](ScriptedSession& s) { s.retr.preliminary = "421 Closing now.\r\n"; },
       kRetrieveFailure + kActiveHint + "Closing now."},
      {"retrieval 425 after 150",
       [](ScriptedSession& s) {
         s.retr.connect = ScriptedTransfer::Connect::Never;
         s.retr.closing = "425 Can't open data connection.\r\n";
       },
       kRetrieveFailure + kActiveHint + "Can't open data connection."},
      {"retrieval 426 after 150",
       [](ScriptedSession& s) { s.retr.closing = "426 Connection closed; transfer aborted.\r\n"; },
       kRetrieveFailure + "Connection closed; transfer aborted."},
      {"retrieval 451 after 150",
       [](ScriptedSession& s) { s.retr.closing = "451 Local error.\r\n"; },
       kRetrieveFailure + "Local error."},
      {"retrieval dribbles",
       [](ScriptedSession& s) {
         s.retr.data = std::string(100, 'r');
         s.retr.dataByteEveryMs = 20;
       },
       kRetrieveFailure + "等待服务器发送数据超时（1 秒）。",
       [](FtpLimits& limits) {
         limits.readTimeout = 20000;
         limits.stallWindow = 1000;
       }},
      {"a server's text with control characters",
       [](ScriptedSession& s) { s.retr.preliminary = "553 \x1b[1mDenied\a.\r\n"; },
       kRetrieveFailure + "Denied."},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.step);
    ScriptedSession session = Served();
    c.change(session);
    TempDir dir("ftp-step");
    WriteLocal(dir / kName, kPrevious);
    ScriptedFtpServer server(session);
    FtpLimits limits = Waits(1000);
    if (c.tune) c.tune(limits);
    FtpDownloader ftp(limits);
    const std::string box = FailureText([&] { ftp.Download(At(server), dir / kName, kNotFound); });
    EXPECT_EQ(box, c.box);
    // The lead: Chinese from its first character, a sentence of its own.
    const std::string lead = box.substr(0, box.find("\r\r"));
    EXPECT_GE(static_cast<unsigned char>(lead[0]), 0xE4u) << box;
    EXPECT_EQ(lead.substr(lead.size() - 3), "。") << box;
    EXPECT_NE(box.find("\r\r"), std::string::npos) << "the cause follows the lead: " << box;
    EXPECT_EQ(ReadLocal(dir / kName), kPrevious);
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{kName});
  }
}

// In active mode the only data connection came from another address than the server's, and
// the server says it is done: that is said at once, as what it is (no router's doing), and
// auto asks again in passive mode, which connects to the server itself.
TEST(FtpDownloaderDownload, AStrangersDataConnectionIsToldAtOnceAndAutoTurnsPassive) {
  for (const FtpMode mode : {FtpMode::Active, FtpMode::Auto}) {
    SCOPED_TRACE(mode == FtpMode::Auto ? "auto" : "active");
    ScriptedSession session = Served();
    session.nlst.strangerOnly = true;
    TempDir dir("ftp-stranger");
    WriteLocal(dir / kName, kPrevious);
    ScriptedFtpServer server(session);
    FtpLimits limits;
    limits.replyTimeout = limits.acceptTimeout = 20000;
    FtpDownloader ftp(limits);
    const auto began = std::chrono::steady_clock::now();
    const std::string box =
        FailureText([&] { ftp.Download(At(server, mode), dir / kName, kNotFound); });
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10))
        << "it waited for a connection the server had said it was done with";
    if (mode == FtpMode::Auto) {
      EXPECT_EQ(box, "<no failure>");
      EXPECT_EQ(ReadLocal(dir / kName), kServed);
    } else {
      const std::string lead = kDataFailure + ftp_texts::kForeignDataConnection + "\r\r";
      EXPECT_EQ(box.substr(0, lead.size()), lead) << box;
      EXPECT_NE(box.find("127.0.0.2"), std::string::npos) << box;
      EXPECT_EQ(ReadLocal(dir / kName), kPrevious);
    }
  }
}

// `limit` becomes MaxFileSize, and `preliminary` is the reply that announces the transfer, with or
// without a size.
struct SizeCase {
  const char* name;
  unsigned long long limit;
  std::string preliminary;
  size_t repeat;  // the 21-byte file sent this many times over
  std::string error;
};

// A registration file is a few KiB: a server that sends without end, whatever it announced,
// is stopped at the limit, and the earlier file stays.
TEST(FtpDownloaderDownload, StopsAFileThatGrowsBeyondTheLimit) {
  const std::string k150 = "150 Opening BINARY mode data connection.\r\n";
  const std::vector<SizeCase> cases = {
      {"exactly the limit", kServed.size(), k150, 1, ""},
      {"one byte over the limit", kServed.size() - 1, k150, 1,
       ftp_texts::FileTooLarge(kServed.size() - 1)},
      {"10 bytes announced, 210 MB sent", 1024 * 1024,
       "150 Opening BINARY mode data connection (10 bytes).\r\n", 10 * 1000 * 1000,
       ftp_texts::FileTooLarge(1024 * 1024)},
      // Refused at the 150: what is sent is within the limit, so only the announcement can
      // have stopped it.
      {"announced over the limit", 1024 * 1024,
       "150 Opening BINARY mode data connection (1048577 bytes).\r\n", 1,
       ftp_texts::FileTooLarge(1024 * 1024)},
      // Not the file the server meant, either way.
      {"more bytes than announced", kMaxRegistrationFile,
       "150 Opening BINARY mode data connection (" + std::to_string(kServed.size() - 1) +
           " bytes).\r\n",
       1, kRetrieveFailure + net_texts::LongTransfer(kServed.size() - 1, kServed.size())},
      {"fewer bytes than announced", kMaxRegistrationFile,
       "150 Opening BINARY mode data connection (" + std::to_string(kServed.size() + 1) +
           " bytes).\r\n",
       1, kRetrieveFailure + net_texts::ShortTransfer(kServed.size() + 1, kServed.size())},
      {"as many as announced", kMaxRegistrationFile,
       "150 Opening BINARY mode data connection (" + std::to_string(kServed.size()) +
           " bytes).\r\n",
       1, ""},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSession session = Served();
    session.retr.preliminary = c.preliminary;
    session.retr.dataRepeat = c.repeat;
    TempDir dir("ftp-size");
    WriteLocal(dir / kName, kPrevious);
    ScriptedFtpServer server(session);
    FtpLimits limits;
    limits.maxFileSize = c.limit;
    FtpDownloader ftp(limits);
    const std::string error =
        FailureText([&] { ftp.Download(At(server), dir / kName, kNotFound); });
    EXPECT_EQ(error, c.error.empty() ? "<no failure>" : c.error);
    EXPECT_FALSE(ftp.Connected());
    // The client hung up: the server's sending ends (on a broken connection, or after the
    // closing reply that nobody reads).
    ASSERT_TRUE(server.WaitSessionsEnded(1));
    std::vector<std::string> seen = Seen(server);
    seen.pop_back();
    EXPECT_EQ(seen, Login() + kProbe + kRetrieve);
    EXPECT_EQ(ReadLocal(dir / kName), c.error.empty() ? kServed : kPrevious);
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{kName}) << "a temporary was left";
  }
}

// While a server tries to connect back it may read no command, for as long as it likes: auto
// mode leaves that connection and asks again on a new one, so the fallback costs the wait
// for the server's connection (10 s) and a login.
TEST(FtpDownloaderDownload, AutoFallsBackOnANewConnectionWhateverTheOldOneDoes) {
  ScriptedSession connectingBack = Served();
  connectingBack.nlst.preliminaryDelayMs = 60000;
  connectingBack.nlst.preliminary = "425 Failed to establish connection.\r\n";
  ScriptedFtpServer server({connectingBack, Served()});
  TempDir dir("ftp-auto");
  WriteLocal(dir / kName, kPrevious);
  // Auto's own wait for the connection back, cut from its 10 s: what is tested is that the
  // fallback comes when that wait ends, not at the server's 60 s (the benchmark times the
  // real one).
  FtpLimits limits;
  limits.autoAcceptTimeout = 1000;
  FtpDownloader ftp(limits);
  const auto start = std::chrono::steady_clock::now();
  ftp.Download(At(server, FtpMode::Auto), dir / kName, kNotFound);
  const auto took = std::chrono::steady_clock::now() - start;
  std::printf("  auto (1 s) against a server connecting back for 60 s: %.1f s\n",
              std::chrono::duration<double>(took).count());
  EXPECT_LT(took, std::chrono::seconds(10));
  EXPECT_EQ(ReadLocal(dir / kName), kServed);
  ASSERT_TRUE(server.WaitSessionsEnded(2));
  EXPECT_EQ(Seen(server), Login() + kProbe + kClosed + Login() + kPassiveRun + kClosed);
}

// What servers in the field and the networks in between do, each with what the user must
// read: a file that pure-ftpd does not list, servers that demand TLS met without it, a
// router that drops the server's connection back, a server that refuses the data connection
// it took, auto mode at the retrieval, a RETR answered 550, and server texts in UTF-8, with
// colour codes, or with the reply's own line break.
TEST(FtpDownloaderDownload, FieldServersAndNetworks) {
  using C = ScriptedTransfer::Connect;
  const std::string kTlsRequired = std::string(ftp_texts::kTlsRequired) + "\r\r";
  const std::string kNoHint = std::string(ftp_texts::kNoDataConnection) + "\r\r";
  const std::vector<std::string> kSizeRun = Login() + kProbe + kSize + kRetrieve + kClosed;
  const std::vector<ModeCase> cases = {
      // pure-ftpd since 1.0.48: "550 Can't check for file existence" to NLST of any file.
      {"NLST 550, SIZE 213: the file is there",
       FtpMode::Active,
       [](ScriptedSession& s) {
         s.nlst.preliminary = "550 Can't check for file existence\r\n";
         s.replies["SIZE"] = "213 21\r\n";
       },
       {"", kSizeRun}},
      {"an empty list, SIZE 213",
       FtpMode::Active,
       [](ScriptedSession& s) {
         s.nlst.data = "";
         s.replies["SIZE"] = "213 21\r\n";
       },
       {"", kSizeRun}},
      {"NLST 550, SIZE 550: not there",
       FtpMode::Active,
       [](ScriptedSession& s) {
         s.nlst.preliminary = "550 Can't check for file existence\r\n";
         s.replies["SIZE"] = "550 Can't check for file existence\r\n";
       },
       {kNotFound, Login() + kProbe + kSize + kClosed}},
      {"NLST 550, SIZE not understood: not there, as always",
       FtpMode::Active,
       [](ScriptedSession& s) {
         s.nlst.preliminary = "550 No such file.\r\n";
         s.replies["SIZE"] = "500 Unknown command.\r\n";
       },
       {kNotFound, Login() + kProbe + kSize + kClosed}},
      {"NLST 550 in passive mode, SIZE 213",
       FtpMode::Passive,
       [](ScriptedSession& s) {
         s.nlst.preliminary = "550 Can't check for file existence\r\n";
         s.replies["SIZE"] = "213 21\r\n";
       },
       {"", Login() +
                std::vector<std::string>{kPasv, "NLST " + kName, "SIZE " + kName, kPasv,
                                         "RETR " + kName} +
                kClosed}},
      // Servers that demand TLS, met with tls=off: no password was at fault.
      {"vsftpd demands TLS",
       FtpMode::Active,
       [](ScriptedSession& s) {
         s.replies["USER"] = "530 Non-anonymous sessions must use encryption.\r\n";
       },
       {kTlsRequired + "Non-anonymous sessions must use encryption.",
        std::vector<std::string>{"USER test"} + kClosed}},
      {"pure-ftpd demands TLS",
       FtpMode::Active,
       [](ScriptedSession& s) {
         s.replies["USER"] =
             "421-Sorry, cleartext sessions and weak ciphers are not accepted on this server.\r\n"
             "421 Please reconnect using TLS security mechanisms.\r\n";
       },
       {kTlsRequired +
            "Sorry, cleartext sessions and weak ciphers are not accepted on this server.\r\n"
            "Please reconnect using TLS security mechanisms.",
        std::vector<std::string>{"USER test"} + kClosed}},
      {"proftpd demands TLS",
       FtpMode::Active,
       [](ScriptedSession& s) {
         s.replies["USER"] = "550 SSL/TLS required on the control channel\r\n";
       },
       {kTlsRequired + "SSL/TLS required on the control channel",
        std::vector<std::string>{"USER test"} + kClosed}},
      // A home router that drops the server's connection back: vsftpd connects before its
      // 150, so nothing at all comes.
      {"active: the connection back is dropped",
       FtpMode::Active,
       [](ScriptedSession& s) { s.nlst.preliminary = ""; },
       {kDataFailure + kActiveHint + "等待服务器应答或连入本机建立数据连接超时（1 秒）。",
        Login() + kProbe + kClosed}},
      // vsftpd's "425 Security: Bad IP connecting." after its 150 in passive mode: the data
      // connection stays open and silent.
      {"passive: 425 while the data is awaited",
       FtpMode::Passive,
       [](ScriptedSession& s) {
         s.nlst.closingInsteadOfData = true;
         s.nlst.closing = "425 Security: Bad IP connecting.\r\n";
       },
       {kDataFailure + kPassiveHint + "Security: Bad IP connecting.",
        Login() + std::vector<std::string>{kPasv, "NLST " + kName} + kClosed}},
      {"passive: 425 while the file's data is awaited",
       FtpMode::Passive,
       [](ScriptedSession& s) {
         s.retr.closingInsteadOfData = true;
         s.retr.closing = "425 Security: Bad IP connecting.\r\n";
       },
       {kRetrieveFailure + kPassiveHint + "Security: Bad IP connecting.",
        Login() + kPassiveRun + kClosed}},
      {"auto falls back at RETR too",
       FtpMode::Auto,
       [](ScriptedSession& s) { s.retr.connect = C::Ignore; },
       {"", Login() + kProbe + kRetrieve + kClosed + Login() +
                std::vector<std::string>{kPasv, "RETR " + kName} + kClosed}},
      {"auto: both modes fail at RETR, and the hint does not say mode=auto",
       FtpMode::Auto,
       [](ScriptedSession& s) {
         s.retr.connect = C::Ignore;
         s.retr.preliminary = "425 Can't open data connection.\r\n";
         s.retr.refuseInPassive = true;
       },
       {kRetrieveFailure + kNoHint + "Can't open data connection.",
        Login() + std::vector<std::string>{kPort, "NLST " + kName, kPort, "RETR " + kName} +
            kClosed + Login() + std::vector<std::string>{kPasv, "RETR " + kName} + kClosed}},
      {"RETR answered 550 after a list without the name: not there, asked once",
       FtpMode::Active,
       [](ScriptedSession& s) {
         s.nlst.data = "other.txt\r\n";
         s.retr.preliminary = "550 No such file or directory.\r\n";
       },
       {kNotFound, Login() + kProbe + kRetrieve + kClosed}},
      {"a reply in UTF-8",
       FtpMode::Active,
       [](ScriptedSession& s) { s.replies["PASS"] = "530 登录失败，用户名或密码错误\r\n"; },
       {kLoginRefused + "登录失败，用户名或密码错误",
        std::vector<std::string>{"USER test", "PASS secret"} + kClosed}},
      {"colour codes and the reply's line break",
       FtpMode::Active,
       [](ScriptedSession& s) {
         s.replies["PASS"] = "530-\x1b[31mDenied\x1b[0m\r\n530 \x1b[1;33mGo away\x1b[m.\r\n";
       },
       {kLoginRefused + "Denied\r\nGo away.",
        std::vector<std::string>{"USER test", "PASS secret"} + kClosed}},
      {"a text cut at the box's limit ends in the ellipsis alone",
       FtpMode::Active,
       [](ScriptedSession& s) {
         s.replies["PASS"] =
             "530 " + std::string(505, 'x') + "......" + std::string(50, 'y') + "\r\n";
       },
       {kLoginRefused + std::string(505, 'x') + "…",
        std::vector<std::string>{"USER test", "PASS secret"} + kClosed}},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedSession session = Served();
    c.change(session);
    CheckDownload(session, c.expected, kName, "test", 1000, c.mode);
  }
}

// Passive mode: our connection to the port the server named never completes. The box says
// the server did not open the data connection, not that we waited for the server.
TEST(FtpDownloaderDownload, APassiveConnectionThatNeverCompletes) {
  ScriptedSession session = Served();
  session.passivePortFull = true;
  ScriptedFtpServer server(session);
  TempDir dir("ftp-pasv-full");
  WriteLocal(dir / kName, kPrevious);
  FtpLimits limits;
  limits.connectTimeout = 1000;
  FtpDownloader ftp(limits);
  const std::string error =
      FailureText([&] { ftp.Download(At(server, FtpMode::Passive), dir / kName, kNotFound); });
  const std::string lead =
      kDataFailure + kPassiveHint + "连接服务器为数据连接打开的端口 127.0.0.1:";
  EXPECT_EQ(error.substr(0, lead.size()), lead) << error;
  const std::string end = " 超时（1 秒）：服务器没能打开这个数据连接，或防火墙挡住了它。";
  ASSERT_GT(error.size(), end.size()) << error;
  EXPECT_EQ(error.substr(error.size() - end.size()), end) << error;
  EXPECT_EQ(ReadLocal(dir / kName), kPrevious);
  ASSERT_TRUE(server.WaitSessionsEnded(1));
  const std::vector<std::string> asked = {kPasv};  // no NLST without its data connection
  EXPECT_EQ(Seen(server), Login() + asked + kClosed);
}

}  // namespace
}  // namespace autoreg
