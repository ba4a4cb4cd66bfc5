// FtpDownloader against real FTP servers on loopback, started by the test fixtures: pyftpdlib for
// the exchange, vsftpd (active mode switched off) and proftpd for the data-connection modes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "ftp/downloader.h"
#include "local_files.h"
#include "net/texts.h"
#include "net/tls.h"
#include "real_server_dir.h"
#include "tests/support/failure_text.h"

namespace autoreg {
namespace {

using testing::FsPath;
using testing::ListDir;
using testing::ReadLocal;
using testing::TempDir;
using testing::WriteLocal;

const std::string kDir = AUTOREG_FTP_REAL_DIR_PYFTPDLIB;
const std::string kName = "QW47TN1234001.MZQD";
const std::string kNotFound = "服务器上没有本机的注册文件。";
const std::string kPrevious = "the previous registration file";

std::string At(const std::string& name, const std::string& dir = kDir) { return dir + "\\" + name; }

uint16_t ServerPort(const std::string& dir = kDir) {
  const auto text = ReadLocal(At("port", dir));
  if (!text) throw Exception("the FTP server fixture wrote no port");
  return static_cast<uint16_t>(std::stoi(*text));
}

// The command lines the server logged from `from` on (PORT shortened to its verb).
std::vector<std::string> LoggedSince(size_t from) {
  const std::string log = ReadLocal(At("commands.log")).value_or("");
  std::vector<std::string> lines;
  size_t start = from;
  for (size_t lf; (lf = log.find('\n', start)) != std::string::npos; start = lf + 1) {
    std::string line = log.substr(start, lf - start);
    if (line.rfind("PORT ", 0) == 0) {
      EXPECT_EQ(line.rfind("PORT 127,0,0,1,", 0), 0u) << line;
      line = "PORT";
    }
    lines.push_back(line);
  }
  return lines;
}

// A server on loopback (or at host) at port, as the settings would name it.
FtpOptions Server(uint16_t port, FtpMode mode = FtpMode::Active, const std::string& user = "test",
                  const std::string& password = "secret", const std::string& host = "127.0.0.1") {
  FtpOptions options;
  options.host = host;
  options.port = port;
  options.user = user;
  options.password = password;
  options.mode = mode;
  return options;
}

// The same over TLS, its certificate pinned to fingerprint (NormalizeFingerprint's form or "").
FtpOptions TlsServer(FtpOptions options, const std::string& fingerprint) {
  options.tls = true;
  options.fingerprint = fingerprint;
  return options;
}

size_t LogSize(const std::string& dir = kDir) {
  return ReadLocal(At("commands.log", dir)).value_or("").size();
}

struct Case {
  const char* name;
  std::string remote;
  std::string password;
  std::string error;
  std::vector<std::string> commands;
};

TEST(FtpRealServer, DownloadsReportsAMissingFileAndAWrongPassword) {
  const std::vector<std::string> login = {"USER test", "PASS ******", "TYPE I", "SYST"};
  auto with = [&](std::vector<std::string> more) {
    more.insert(more.begin(), login.begin(), login.end());
    return more;
  };
  const Case cases[] = {
      {"download", kName, "secret", "", with({"PORT", "NLST " + kName, "PORT", "RETR " + kName})},
      {"missing file", "QW47TN9999999001.MZQD", "secret", kNotFound,
       with({"PORT", "NLST QW47TN9999999001.MZQD", "SIZE QW47TN9999999001.MZQD"})},
      {"wrong password",
       kName,
       "wrong",
       std::string(ftp_texts::kLoginRefused) + "\r\rAuthentication failed.\r\r" +
           ftp_texts::kCheckLogin,
       {"USER test", "PASS ******"}},
  };
  const uint16_t port = ServerPort();
  const std::string served = ReadLocal(At("root\\" + kName)).value();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("ftp-real");
    WriteLocal(dir / c.remote, kPrevious);
    const size_t logStart = LogSize();
    FtpDownloader ftp;
    const std::string error = test::FailureText([&] {
      ftp.Download(Server(port, FtpMode::Active, "test", c.password), dir / c.remote, kNotFound);
    });
    EXPECT_EQ(error, c.error.empty() ? "<no failure>" : c.error);
    EXPECT_EQ(LoggedSince(logStart), c.commands);
    const auto local = ReadLocal(dir / c.remote);
    ASSERT_TRUE(local.has_value());
    EXPECT_TRUE(*local == (c.error.empty() ? served : kPrevious)) << local->size() << " bytes";
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{c.remote});
  }
}

struct ModeCase {
  const char* server;
  std::string dir;
  const char* user;
  FtpMode mode;
  bool succeeds;  // false: the connection failure with the advice to set passive mode
};

TEST(FtpRealServer, PassiveAndAutoModes) {
  const std::string vsftpd = AUTOREG_FTP_REAL_DIR_VSFTPD_NOPORT;
  const std::string proftpd = AUTOREG_FTP_REAL_DIR_PROFTPD;
  const ModeCase cases[] = {
      {"pyftpdlib, passive", kDir, "test", FtpMode::Passive, true},
      {"pyftpdlib, auto", kDir, "test", FtpMode::Auto, true},
      {"proftpd, active", proftpd, "test", FtpMode::Active, true},
      {"proftpd, passive", proftpd, "test", FtpMode::Passive, true},
      {"proftpd, auto", proftpd, "test", FtpMode::Auto, true},
      {"vsftpd without active mode, active", vsftpd, "anonymous", FtpMode::Active, false},
      {"vsftpd without active mode, passive", vsftpd, "anonymous", FtpMode::Passive, true},
      {"vsftpd without active mode, auto", vsftpd, "anonymous", FtpMode::Auto, true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.server);
    TempDir dir("ftp-real-mode");
    WriteLocal(dir / kName, kPrevious);
    FtpDownloader ftp;
    const auto start = std::chrono::steady_clock::now();
    const std::string error = test::FailureText(
        [&] { ftp.Download(Server(ServerPort(c.dir), c.mode, c.user), dir / kName, kNotFound); });
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("  %s: %lld ms\n", c.server, static_cast<long long>(ms));
    if (c.succeeds) {
      EXPECT_EQ(error, "<no failure>");
    } else {
      // The server's refusal of PORT follows the lead and the advice.
      const std::string lead = std::string(ftp_texts::kDataConnectionFailure) + "\r\r" +
                               ftp_texts::kActiveDataConnection + "\r\r";
      EXPECT_EQ(error.substr(0, lead.size()), lead) << error;
      EXPECT_GT(error.size(), lead.size()) << "the server's words are missing";
    }
    EXPECT_TRUE(ReadLocal(dir / kName) ==
                (c.succeeds ? ReadLocal(At("root\\" + kName, c.dir)) : kPrevious));
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{kName});
  }
}

// Over IPv6 (the servers on ::1): every mode works as it does over IPv4, with EPRT and EPSV
// in place of PORT and PASV, which have no room for an IPv6 address; where vsftpd refuses
// active mode, "auto" goes from EPRT to EPSV.
TEST(FtpRealServer, EveryModeOverIPv6) {
  const std::string pyftpdlib = AUTOREG_FTP_REAL_DIR_PYFTPDLIB_V6;
  const std::string vsftpd = AUTOREG_FTP_REAL_DIR_VSFTPD_V6;
  const std::string noport = AUTOREG_FTP_REAL_DIR_VSFTPD_NOPORT_V6;
  struct V6Case {
    const char* server;
    std::string dir;
    const char* host;
    const char* user;
    FtpMode mode;
    bool succeeds;
    std::vector<std::string> sent;  // the data-connection commands, in order
  };
  const V6Case cases[] = {
      {"pyftpdlib, active", pyftpdlib, "::1", "test", FtpMode::Active, true, {"EPRT", "EPRT"}},
      {"pyftpdlib, passive, in brackets",
       pyftpdlib,
       "[::1]",
       "test",
       FtpMode::Passive,
       true,
       {"EPSV", "EPSV"}},
      {"pyftpdlib, auto", pyftpdlib, "::1", "test", FtpMode::Auto, true, {"EPRT", "EPRT"}},
      {"vsftpd, active", vsftpd, "::1", "anonymous", FtpMode::Active, true, {"EPRT", "EPRT"}},
      {"vsftpd, passive", vsftpd, "::1", "anonymous", FtpMode::Passive, true, {"EPSV", "EPSV"}},
      {"vsftpd, auto", vsftpd, "[::1]", "anonymous", FtpMode::Auto, true, {"EPRT", "EPRT"}},
      {"vsftpd without active mode, active",
       noport,
       "::1",
       "anonymous",
       FtpMode::Active,
       false,
       {"EPRT"}},
      {"vsftpd without active mode, auto",
       noport,
       "[::1]",
       "anonymous",
       FtpMode::Auto,
       true,
       {"EPRT", "EPSV", "EPSV"}},
  };
  for (const V6Case& c : cases) {
    SCOPED_TRACE(c.server);
    TempDir dir("ftp-real-v6");
    WriteLocal(dir / kName, kPrevious);
    const size_t logStart = LogSize(c.dir);
    FtpDownloader ftp;
    const std::string error = test::FailureText([&] {
      ftp.Download(Server(ServerPort(c.dir), c.mode, c.user, "secret", c.host), dir / kName,
                   kNotFound);
    });
    if (c.succeeds) {
      EXPECT_EQ(error, "<no failure>");
    } else {
      const std::string lead = std::string(ftp_texts::kDataConnectionFailure) + "\r\r" +
                               ftp_texts::kActiveDataConnection + "\r\r";
      EXPECT_EQ(error.substr(0, lead.size()), lead) << error;
    }
    EXPECT_TRUE(ReadLocal(dir / kName) ==
                (c.succeeds ? ReadLocal(At("root\\" + kName, c.dir)) : kPrevious));
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{kName});
    // What the server was sent for its data connections: the extended commands only. Each
    // server logs a command as a line of its own (vsftpd in quotes after "FTP command:").
    const std::string log = ReadLocal(At("commands.log", c.dir)).value_or("").substr(logStart);
    std::vector<std::string> sent;
    for (size_t start = 0, lf; (lf = log.find('\n', start)) != std::string::npos; start = lf + 1) {
      const std::string line = log.substr(start, lf - start);
      if (line.find("FTP response") != std::string::npos) continue;
      for (const char* verb : {"EPRT", "EPSV", "PORT", "PASV"}) {
        const size_t at = line.find(verb);
        if (at != std::string::npos && (at == 0 || line[at - 1] == '"')) sent.push_back(verb);
      }
    }
    EXPECT_EQ(sent, c.sent);
  }
}

// FTP over TLS against servers that demand it. Nothing goes in clear after AUTH TLS; a
// certificate that does not pass stops the run before the user name, with its fingerprint;
// a server without TLS is never spoken to in clear beyond AUTH TLS.
TEST(FtpRealServer, FtpOverTls) {
  const std::string pyftpdlib = AUTOREG_FTP_REAL_DIR_PYFTPDLIB_TLS;
  const std::string vsftpd = AUTOREG_FTP_REAL_DIR_VSFTPD_TLS;
  const auto fingerprintOf = [](const std::string& dir) {
    std::string text = ReadLocal(At("fingerprint", dir)).value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  };
  const std::string wrongPin(64, 'a');
  struct TlsCase {
    const char* name;
    std::string dir;
    const char* user;
    FtpMode mode;
    std::string pin;    // "" : the trust store decides
    std::string error;  // "" : succeeds; else how the failure text begins
  };
  const std::string untrusted = std::string(ftp_texts::kCertificateRejected) + "\r\r";
  // Not the network, and no wait mends it: a lead of its own.
  const std::string noTls =
      std::string(ftp_texts::kTlsNotStarted) + "\r\r" + net_texts::TlsRefused("");
  std::vector<TlsCase> cases;
  if (net::TlsAvailable()) {
    cases = {
        {"pyftpdlib, pinned, active", pyftpdlib, "test", FtpMode::Active, fingerprintOf(pyftpdlib),
         ""},
        {"pyftpdlib, pinned, passive", pyftpdlib, "test", FtpMode::Passive,
         fingerprintOf(pyftpdlib), ""},
        {"vsftpd, pinned, passive", vsftpd, "anonymous", FtpMode::Passive, fingerprintOf(vsftpd),
         ""},
        {"vsftpd, pinned, active", vsftpd, "anonymous", FtpMode::Active, fingerprintOf(vsftpd), ""},
        {"pyftpdlib, wrong pin", pyftpdlib, "test", FtpMode::Passive, wrongPin, untrusted},
        {"vsftpd, self-signed and no pin", vsftpd, "anonymous", FtpMode::Passive, "", untrusted},
        {"a server without TLS", kDir, "test", FtpMode::Passive, "", noTls},
    };
  } else {
    // A build without TLS says so, and sends nothing at all.
    cases = {{"this build has no TLS", pyftpdlib, "test", FtpMode::Passive, "",
              std::string(ftp_texts::kConnectFailure) + "\r\r" + net_texts::kNoTls}};
  }
  for (const TlsCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("ftp-real-tls");
    WriteLocal(dir / kName, kPrevious);
    const size_t logStart = LogSize(c.dir);
    FtpDownloader ftp;
    const FtpOptions options =
        TlsServer(Server(ServerPort(c.dir), c.mode, c.user), net::NormalizeFingerprint(c.pin));
    const std::string error =
        test::FailureText([&] { ftp.Download(options, dir / kName, kNotFound); });
    const std::string log = ReadLocal(At("commands.log", c.dir)).value_or("").substr(logStart);
    if (c.error.empty()) {
      EXPECT_EQ(error, "<no failure>");
      EXPECT_TRUE(ReadLocal(dir / kName) == ReadLocal(At("root\\" + kName, c.dir)));
    } else {
      EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
      EXPECT_EQ(ReadLocal(dir / kName), kPrevious);
      EXPECT_EQ(log.find("USER"), std::string::npos) << "the user name went out:\n" << log;
    }
    if (c.error == untrusted && c.pin.empty()) {
      // The certificate's own fingerprint, for the provider to confirm and pin.
      EXPECT_NE(error.find(fingerprintOf(c.dir)), std::string::npos) << error;
      EXPECT_NE(error.find(ftp_texts::kConfirmFingerprint), std::string::npos) << error;
    } else if (c.error == untrusted) {
      // Not the pinned certificate: perhaps an impostor's, so never the advice to pin it.
      EXPECT_EQ(error.find(ftp_texts::kConfirmFingerprint), std::string::npos) << error;
      EXPECT_NE(error.find(ftp_texts::kWrongCertificate), std::string::npos) << error;
    }
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{kName});
    if (c.dir == pyftpdlib && net::TlsAvailable()) {
      // pyftpdlib marks each command: only AUTH TLS may come in the clear.
      const size_t firstClear = log.find("clear ");
      EXPECT_EQ(log.rfind("clear "), firstClear) << log;
      EXPECT_EQ(log.substr(0, 15), "clear AUTH TLS\n") << log;
      if (c.error.empty()) {
        EXPECT_NE(log.find("tls PROT P\n"), std::string::npos) << log;
      }
    } else if (c.dir == vsftpd && c.error.empty()) {
      EXPECT_LT(log.find("\"AUTH TLS\""), log.find("\"USER anonymous\"")) << log;
    }
  }
}

// A server whose data connection stays in the clear after PROT P, once the login went through
// inside TLS: the text says that the login happened and the data connection's encryption did
// not, never that no user name or password was sent; the earlier file stays.
TEST(FtpRealServer, ClearDataAfterProtPIsToldAsTheDataConnectionsFailure) {
  if (!net::TlsAvailable()) GTEST_SKIP() << "this build has no TLS";
  const std::string server = AUTOREG_FTP_REAL_DIR_PYFTPDLIB_TLS_CLEAR_DATA;
  std::string pin = ReadLocal(At("fingerprint", server)).value_or("");
  while (!pin.empty() && (pin.back() == '\n' || pin.back() == '\r')) pin.pop_back();
  for (const FtpMode mode : {FtpMode::Passive, FtpMode::Active}) {
    SCOPED_TRACE(mode == FtpMode::Passive ? "passive" : "active");
    TempDir dir("ftp-real-clear-data");
    WriteLocal(dir / kName, kPrevious);
    FtpDownloader ftp;
    const FtpOptions options =
        TlsServer(Server(ServerPort(server), mode), net::NormalizeFingerprint(pin));
    const std::string error =
        test::FailureText([&] { ftp.Download(options, dir / kName, kNotFound); });
    const std::string lead = std::string(ftp_texts::kDataTlsFailure) + "\r\r";
    EXPECT_EQ(error.substr(0, lead.size()), lead) << error;
    EXPECT_EQ(error.find("没有发送用户名和密码"), std::string::npos) << error;
    EXPECT_EQ(error.find(ftp_texts::kConfirmFingerprint), std::string::npos) << error;
    EXPECT_EQ(ReadLocal(dir / kName), kPrevious);
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{kName});
  }
  const std::string log = ReadLocal(At("commands.log", server)).value_or("");
  EXPECT_NE(log.find("tls PROT P\n"), std::string::npos) << log;
}

// The lines the client sent, from its trace (the password is never in it).
std::vector<std::string> Sent(const std::vector<std::string>& trace) {
  std::vector<std::string> sent;
  for (const std::string& line : trace)
    if (line.rfind("> ", 0) == 0) sent.push_back(line.substr(2));
  return sent;
}

// pure-ftpd as Debian ships it: since 1.0.48 it answers NLST of a file name with "550 Can't
// check for file existence", present or not. SIZE tells them apart, in every mode; a file
// that is not there is still not found.
TEST(FtpRealServer, PureFtpdWithItsDefaults) {
  const std::string dirOf = AUTOREG_FTP_REAL_DIR_PURE_FTPD;
  const std::string missing = "QW47TN9999999001.MZQD";
  struct PureCase {
    const char* name;
    std::string remote;
    FtpMode mode;
    std::string error;
    std::vector<std::string> asked;  // the questions and the retrieval, in order
  };
  const PureCase cases[] = {
      {"active", kName, FtpMode::Active, "", {"NLST " + kName, "SIZE " + kName, "RETR " + kName}},
      {"passive", kName, FtpMode::Passive, "", {"NLST " + kName, "SIZE " + kName, "RETR " + kName}},
      {"auto", kName, FtpMode::Auto, "", {"NLST " + kName, "SIZE " + kName, "RETR " + kName}},
      {"a file that is not there",
       missing,
       FtpMode::Active,
       kNotFound,
       {"NLST " + missing, "SIZE " + missing}},
  };
  for (const PureCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("ftp-real-pure");
    WriteLocal(dir / c.remote, kPrevious);
    FtpDownloader ftp;
    std::vector<std::string> trace;
    const std::string error = test::FailureText([&] {
      ftp.Download(Server(ServerPort(dirOf), c.mode), dir / c.remote, kNotFound,
                   [&](const std::string& line) { trace.push_back(line); });
    });
    EXPECT_EQ(error, c.error.empty() ? "<no failure>" : c.error);
    std::vector<std::string> asked;
    for (const std::string& line : Sent(trace))
      for (const char* verb : {"NLST ", "SIZE ", "RETR "})
        if (line.rfind(verb, 0) == 0) asked.push_back(line);
    EXPECT_EQ(asked, c.asked);
    EXPECT_TRUE(ReadLocal(dir / c.remote) ==
                (c.error.empty() ? ReadLocal(At("root\\" + kName, dirOf)) : kPrevious));
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{c.remote});
  }
}

// Servers that demand TLS, met with tls=off: each says so in its own words at the login, and
// the user reads that the server requires an encrypted connection and what to set, never
// that the password is wrong or the server busy. With TLS on, where the server demands that
// each data connection resume the control connection's TLS session and the system's TLS did
// not (Wine's SChannel resumes none), the user reads that setting's name.
TEST(FtpRealServer, ServersThatDemandTls) {
  const std::string vsftpd = AUTOREG_FTP_REAL_DIR_VSFTPD_TLS;
  const std::string reuse = AUTOREG_FTP_REAL_DIR_VSFTPD_TLS_REUSE;
  const std::string proftpd = AUTOREG_FTP_REAL_DIR_PROFTPD_TLS;
  const std::string pure = AUTOREG_FTP_REAL_DIR_PURE_FTPD_TLS;
  const auto fingerprintOf = [](const std::string& dir) {
    std::string text = ReadLocal(At("fingerprint", dir)).value_or("");
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  };
  const std::string required = std::string(ftp_texts::kTlsRequired) + "\r\r";
  struct DemandCase {
    const char* name;
    std::string dir;
    const char* user;
    bool tls;
    std::string error;  // how the failure text begins; "" : succeeds
    std::string words;  // what else it must hold
  };
  std::vector<DemandCase> cases = {
      {"vsftpd, tls=off", vsftpd, "anonymous", false, required, "must use encryption"},
      {"pure-ftpd, tls=off", pure, "test", false, required, "reconnect using TLS"},
      // proftpd answers in the fixture's language (mod_lang): in UTF-8 Chinese under Wine's
      // zh_CN, "控制通道须使用SSL/TLS", which is read as UTF-8.
      {"proftpd, tls=off", proftpd, "test", false, required, "SSL/TLS"},
  };
  if (net::TlsAvailable()) {
    const std::string refused = std::string(ftp_texts::kDataConnectionFailure) + "\r\r" +
                                ftp_texts::kTlsSessionNotResumed + "\r\r";
    cases.push_back({"vsftpd demanding session reuse", reuse, "anonymous", true, refused,
                     "session reuse required"});
    cases.push_back({"proftpd demanding session reuse", proftpd, "test", true, refused, ""});
  }
  for (const DemandCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("ftp-real-demand");
    WriteLocal(dir / kName, kPrevious);
    FtpDownloader ftp;
    FtpOptions options = Server(ServerPort(c.dir), FtpMode::Passive, c.user);
    if (c.tls) options = TlsServer(options, net::NormalizeFingerprint(fingerprintOf(c.dir)));
    std::vector<std::string> trace;
    const std::string error = test::FailureText([&] {
      ftp.Download(options, dir / kName, kNotFound,
                   [&](const std::string& line) { trace.push_back(line); });
    });
    EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
    EXPECT_NE(error.find(c.words), std::string::npos) << error;
    if (!c.tls) {
      // Refused at the user name: no password went out.
      for (const std::string& line : Sent(trace)) EXPECT_NE(line.rfind("PASS", 0), 0u) << line;
    }
    EXPECT_EQ(ReadLocal(dir / kName), kPrevious);
    EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{kName});
  }
}

// Waits up to 20 s for a condition that another process brings about.
template <typename F>
bool WaitFor(F condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(FtpRealServer, KeepsThePreviousFileWhileTheTransferRuns) {
  TempDir dir("ftp-real-held");
  WriteLocal(dir / kName, kPrevious);
  std::filesystem::remove(FsPath(At("release")));
  const size_t logStart = LogSize();
  FtpDownloader ftp;
  std::atomic<bool> done{false};
  std::string error;
  std::thread download([&] {
    try {
      ftp.Download(Server(ServerPort()), dir / kName, kNotFound);
    } catch (const Exception& e) {
      error = e.what();
    }
    done = true;
  });
  // The server holds the data back: RETR has gone out and nothing has come.
  const bool retrSent = WaitFor([&] {
    const auto lines = LoggedSince(logStart);
    return !lines.empty() && lines.back() == "RETR " + kName;
  });
  EXPECT_TRUE(retrSent);
  EXPECT_FALSE(done);
  EXPECT_EQ(ReadLocal(dir / kName), kPrevious);
  WriteLocal(At("release"), "");
  download.join();
  EXPECT_EQ(error, "");
  EXPECT_EQ(ReadLocal(dir / kName), ReadLocal(At("root\\" + kName)));
  EXPECT_EQ(ListDir(dir.Path()), std::vector<std::string>{kName});
}

// What a scheduled run may try again: a server that is full (vsftpd admitting one client while
// another holds it answers 421) or a refused connection; not a 530 or a missing file.
TEST(FtpRealServer, TellsAFailureThatMayPassFromOneThatWillNot) {
  const std::string one = AUTOREG_FTP_REAL_DIR_VSFTPD_ONE;
  // The only client vsftpd-one admits, greeted before the case that must be turned away.
  net::Socket holder =
      net::Socket::Connect("127.0.0.1", ServerPort(one), net::Deadline::AfterMs(5000));
  char greeting[3];
  ASSERT_EQ(holder.Read(greeting, sizeof greeting, net::Deadline::AfterMs(5000)), sizeof greeting);
  // A port nobody listens on any more.
  const uint16_t closed = net::Socket::Listen(net::Endpoint{0x7F000001, 0}).LocalEndpoint().port;
  struct {
    const char* name;
    uint16_t port;
    const char *user, *password, *remote;
    Stage stage;
    int code;
    bool transient;
  } const cases[] = {
      {"server full", ServerPort(one), "anonymous", "", kName.c_str(), Stage::Connection, 421,
       true},
      {"connection refused", closed, "test", "secret", kName.c_str(), Stage::Connection, 0, true},
      {"wrong password", ServerPort(), "test", "wrong", kName.c_str(), Stage::Connection, 530,
       false},
      {"missing file", ServerPort(), "test", "secret", "QW47TN9999999001.MZQD", Stage::NotOnServer,
       0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("ftp-real-transient");
    FtpDownloader ftp;
    try {
      ftp.Download(Server(c.port, FtpMode::Passive, c.user, c.password), dir / c.remote, kNotFound);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& e) {
      EXPECT_EQ(e.Where(), c.stage) << e.what();
      EXPECT_EQ(e.Code(), c.code) << e.what();
      EXPECT_EQ(e.Transient(), c.transient) << e.what();
    }
  }
}

}  // namespace
}  // namespace autoreg
