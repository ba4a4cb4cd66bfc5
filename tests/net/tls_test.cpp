// The TLS layer (SChannel) against a real TLS server: tls_peer.py, Python's ssl module on
// OpenSSL, which runs this program and says through the environment where it listens and
// which certificate it has. What the server saw comes from its report port, so a case can say
// that no byte of application data reached a server whose certificate failed.
#include "net/tls.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
// After windows.h.
#include <wincrypt.h>

#include "common/scoped.h"
#include "common/winutil.h"
#include "net/ftp_client.h"
#include "net/socket.h"
#include "net/texts.h"
#include "tests/support/payload.h"
#include "tests/support/watchdog.h"

namespace autoreg::net {
namespace {

using test::Payload;
using test::Watchdog;

constexpr std::chrono::seconds kCaseLimit{120};
constexpr int kWaitMs = 20000;

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

uint16_t EnvPort(const char* name) {
  const std::string text = Env(name);
  EXPECT_FALSE(text.empty()) << name << " is not set: run this program under tls_peer.py";
  return static_cast<uint16_t>(std::atoi(text.c_str()));
}

std::string PeerName() { return Env("AUTOREG_TLS_NAME"); }
std::string PeerFingerprint() { return Env("AUTOREG_TLS_SHA256"); }

Socket ConnectTo(const char* portVariable) {
  return Socket::Connect("127.0.0.1", EnvPort(portVariable), Deadline::AfterMs(kWaitMs));
}

// One TLS connection as the server recorded it: "id", "handshake", "version", "reused",
// "app_bytes", "closed", "error".
using PeerEntry = std::map<std::string, std::string>;

std::vector<PeerEntry> PeerLog() {
  Socket s = ConnectTo("AUTOREG_TLS_REPORT_PORT");
  s.WriteAll("LOG\n", Deadline::AfterMs(kWaitMs));
  std::string text;
  char buffer[4096];
  while (text.size() < 4 || text.compare(text.size() - 4, 4, "END\n") != 0) {
    const size_t n = s.Read(buffer, sizeof buffer, Deadline::AfterMs(kWaitMs));
    if (n == 0) break;
    text.append(buffer, n);
  }
  std::vector<PeerEntry> entries;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line) && line != "END") {
    PeerEntry entry;
    std::istringstream words(line);
    std::string word;
    while (words >> word) {
      const size_t eq = word.find('=');
      if (eq != std::string::npos) entry[word.substr(0, eq)] = word.substr(eq + 1);
    }
    entries.push_back(entry);
  }
  return entries;
}

size_t PeerConnections() { return PeerLog().size(); }

// The server's record of connection `id`, once the server is done with it.
PeerEntry FinishedPeerEntry(size_t id) {
  const Deadline deadline = Deadline::AfterMs(kWaitMs);
  for (;;) {
    const std::vector<PeerEntry> log = PeerLog();
    if (log.size() > id && log[id].at("closed") == "1") return log[id];
    if (deadline.Passed()) {
      ADD_FAILURE() << "the server did not finish connection " << id;
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Reads until the stream ends, in pieces of `piece` bytes, so that one record is returned in
// several calls and one call never spans more than it asks for.
std::string ReadExactly(TlsStream& tls, size_t size, size_t piece) {
  std::string got;
  std::vector<char> buffer(piece);
  while (got.size() < size) {
    const size_t n =
        tls.Read(buffer.data(), std::min(piece, size - got.size()), Deadline::AfterMs(kWaitMs));
    if (n == 0) break;
    got.append(buffer.data(), n);
  }
  return got;
}

// An echo of `payload`, the server's close_notify, and ours.
void EchoAndClose(TlsStream& tls, const std::string& payload, size_t piece) {
  tls.WriteAll("ECHO " + std::to_string(payload.size()) + "\n", Deadline::AfterMs(kWaitMs));
  tls.WriteAll(payload, Deadline::AfterMs(kWaitMs));
  const std::string back = ReadExactly(tls, payload.size(), piece);
  EXPECT_EQ(back.size(), payload.size());
  EXPECT_TRUE(back == payload) << "the echo differs from what was sent";
  tls.WriteAll("BYE\n", Deadline::AfterMs(kWaitMs));
  char rest[16];
  EXPECT_EQ(tls.Read(rest, sizeof rest, Deadline::AfterMs(kWaitMs)), 0u);
  EXPECT_TRUE(tls.CloseNotifyReceived()) << "the end was not the server's close_notify";
  tls.Shutdown(Deadline::AfterMs(kWaitMs));
}

std::string WrongPin() {
  std::string pin = NormalizeFingerprint(PeerFingerprint());
  pin[0] = pin[0] == '0' ? '1' : '0';
  return pin;
}

// SChannel is asked for TLS 1.2 (and 1.3) by name, never left to its defaults, which on a
// Windows 7 are TLS 1.0 at best; nothing older than TLS 1.2 is on offer where the system has
// it. What the system reports the credentials allow, and a handshake made with them.
TEST(TlsTest, CredentialsOfferTls12AndNewerOnly) {
  Watchdog watchdog("protocols on offer", kCaseLimit);
  TlsContext context(PeerName(), PeerFingerprint());
  const std::vector<std::string> offered = context.Protocols();
  std::string shown;
  for (const std::string& name : offered) shown += name + " ";
  std::printf("protocols on offer: %s\n", shown.c_str());
  ASSERT_FALSE(offered.empty()) << "the system did not say what it offers";
  EXPECT_NE(std::find(offered.begin(), offered.end(), "TLS 1.2"), offered.end()) << shown;
  for (const char* old : {"SSL 2.0", "SSL 3.0", "TLS 1.0", "TLS 1.1"})
    EXPECT_EQ(std::find(offered.begin(), offered.end(), old), offered.end()) << shown;
  const size_t id = PeerConnections();
  Socket socket = ConnectTo("AUTOREG_TLS_PORT");
  TlsStream tls(context, socket);
  tls.Handshake(Deadline::AfterMs(kWaitMs));
  EchoAndClose(tls, Payload(1000), 1000);
  const std::string version = FinishedPeerEntry(id).at("version");
  EXPECT_TRUE(version == "TLSv1.2" || version == "TLSv1.3") << version;
}

// The pin alone decides: the certificate is self-signed and carries another name than the
// host the context is for, and still passes.
TEST(TlsTest, PinnedCertificateCarriesDataBothWays) {
  Watchdog watchdog("pinned round trip", kCaseLimit);
  ASSERT_TRUE(TlsAvailable());
  const size_t id = PeerConnections();
  TlsContext context("not-the-certificate-name.example", PeerFingerprint());
  Socket socket = ConnectTo("AUTOREG_TLS_PORT");
  TlsStream tls(context, socket);
  tls.Handshake(Deadline::AfterMs(kWaitMs));
  EXPECT_EQ(tls.Fingerprint(), PeerFingerprint());
  // 300 KiB: many records each way; read back in pieces smaller than a record.
  const std::string payload = Payload(300 * 1024);
  EchoAndClose(tls, payload, 5000);

  const PeerEntry seen = FinishedPeerEntry(id);
  EXPECT_EQ(seen.at("handshake"), "1");
  EXPECT_EQ(seen.at("error"), "-");
  const size_t commands = std::string("ECHO 307200\nBYE\n").size();
  EXPECT_EQ(seen.at("app_bytes"), std::to_string(payload.size() + commands));
  std::printf("protocol: %s\n", seen.at("version").c_str());
}

// A certificate that fails: the failure names its fingerprint, and the server never gets a
// byte of application data.
TEST(TlsTest, CertificateThatFailsStopsBeforeAnyData) {
  struct Case {
    const char* what;
    std::string host;
    std::string pin;
    const char* text;
  };
  const Case cases[] = {
      {"another pin", PeerName(), WrongPin(), net_texts::kTlsPinMismatch},
      // Self-signed, so Windows' trust store knows no issuer of it; the name does match.
      {"no pin, self-signed", PeerName(), "", net_texts::kTlsUntrusted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Watchdog watchdog(c.what, kCaseLimit);
    const size_t id = PeerConnections();
    TlsContext context(c.host, c.pin);
    Socket socket = ConnectTo("AUTOREG_TLS_PORT");
    TlsStream tls(context, socket);
    try {
      tls.Handshake(Deadline::AfterMs(kWaitMs));
      tls.WriteAll("ECHO 3\nabc", Deadline::AfterMs(kWaitMs));
      ADD_FAILURE() << "the handshake passed";
    } catch (const NetFailure& e) {
      EXPECT_EQ(e.Kind(), NetFailureKind::TlsUntrusted) << e.what();
      EXPECT_EQ(e.Fingerprint(), PeerFingerprint());
      const std::string message = e.what();
      EXPECT_NE(message.find(c.text), std::string::npos) << message;
      EXPECT_NE(message.find(PeerFingerprint()), std::string::npos) << message;
      std::printf("%s: %s\n", c.what, message.c_str());
    }
    EXPECT_EQ(tls.Fingerprint(), "");
    socket.Close();
    const PeerEntry seen = FinishedPeerEntry(id);
    EXPECT_EQ(seen.at("app_bytes"), "0");
  }
}

// A Windows 7 without KB2533623 cannot keep what secur32 and crypt32 load to the system
// folder: asked for TLS, the session says so, naming the update, and connects nowhere.
TEST(TlsTest, WithoutTheSafeDllSearchTlsIsRefusedBeforeAnythingIsSent) {
  PretendSafeDllSearchMissing(true);
  const ScopeExit restore([] { PretendSafeDllSearchMissing(false); });
  const size_t connections = PeerConnections();
  FtpServer server;
  server.host = "127.0.0.1";
  server.port = EnvPort("AUTOREG_TLS_PORT");
  server.tls = true;
  server.user = "test";
  server.password = "secret";
  FtpSession session(server, DataConnections::Active);
  std::string refusal = "(connected)";
  try {
    session.Connect();
  } catch (const Exception& e) {
    refusal = e.what();
  }
  EXPECT_EQ(refusal, net_texts::kTlsNeedsKB2533623);
  EXPECT_NE(refusal.find("KB2533623"), std::string::npos);
  EXPECT_EQ(PeerConnections(), connections) << "a connection was made";
  try {
    TlsContext context(PeerName(), "");
    ADD_FAILURE() << "a context was made";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), net_texts::kTlsNeedsKB2533623);
  }
}

// A real FTP server without TLS (pyftpdlib) greets in plain text: a handshake failure with our
// reason at once, not a wait for the time limit.
TEST(TlsTest, ServerWithoutTlsFailsTheHandshake) {
  Watchdog watchdog("plain server", kCaseLimit);
  TlsContext context(PeerName(), PeerFingerprint());
  Socket socket = ConnectTo("AUTOREG_TLS_PLAIN_PORT");
  TlsStream tls(context, socket);
  try {
    tls.Handshake(Deadline::AfterMs(kWaitMs));
    ADD_FAILURE() << "the handshake passed";
  } catch (const NetFailure& e) {
    EXPECT_EQ(e.Kind(), NetFailureKind::TlsHandshake) << e.what();
    EXPECT_EQ(e.Fingerprint(), "");
    const std::string message = e.what();
    EXPECT_EQ(message.rfind(net_texts::kTlsHandshakeFailed, 0), 0u) << message;
    EXPECT_NE(message.find(net_texts::kTlsNotTls), std::string::npos) << message;
    std::printf("plain server: %s\n", message.c_str());
  }
}

// The test CA in the current user's root store for one scope (the Wine prefix is the tests'
// own). crypt32 is loaded the way the tool loads it, so this program too imports KnownDLLs only.
class TrustedTestRoot {
 public:
  explicit TrustedTestRoot(const std::string& derHex) {
    std::string der;
    for (size_t i = 0; i + 1 < derHex.size(); i += 2)
      der += static_cast<char>(std::stoi(derHex.substr(i, 2), nullptr, 16));
    const auto crypt32 = static_cast<HMODULE>(LoadSystemLibrary(L"crypt32.dll"));
    if (!crypt32) return;
    openStore_ = Lookup<decltype(&CertOpenStore)>(crypt32, "CertOpenStore");
    add_ = Lookup<decltype(&CertAddEncodedCertificateToStore)>(crypt32,
                                                               "CertAddEncodedCertificateToStore");
    delete_ = Lookup<decltype(&CertDeleteCertificateFromStore)>(crypt32,
                                                                "CertDeleteCertificateFromStore");
    close_ = Lookup<decltype(&CertCloseStore)>(crypt32, "CertCloseStore");
    commit_ = Lookup<decltype(&CertControlStore)>(crypt32, "CertControlStore");
    if (!openStore_ || !add_ || !delete_ || !close_ || !commit_) return;
    store_ = openStore_(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root");
    if (!store_) return;
    add_(store_, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
         static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, &added_);
    // Written through now, so that the chain engine's own view of the store has it.
    if (added_ && !commit_(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr)) {
      delete_(added_);
      added_ = nullptr;
    }
  }
  ~TrustedTestRoot() {
    if (added_) {
      delete_(added_);
      commit_(store_, 0, CERT_STORE_CTRL_COMMIT, nullptr);
    }
    if (store_) close_(store_, 0);
  }
  bool Added() const { return added_ != nullptr; }

 private:
  template <typename F>
  static F Lookup(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  }
  decltype(&CertOpenStore) openStore_ = nullptr;
  decltype(&CertAddEncodedCertificateToStore) add_ = nullptr;
  decltype(&CertDeleteCertificateFromStore) delete_ = nullptr;
  decltype(&CertCloseStore) close_ = nullptr;
  decltype(&CertControlStore) commit_ = nullptr;
  HCERTSTORE store_ = nullptr;
  PCCERT_CONTEXT added_ = nullptr;
};

// Without a pin, Windows decides: a certificate from an issuer it trusts passes for the name it
// carries, and for no other. (CTest runs this case in a process of its own: the chain engine
// reads the root store once per process, so the CA must be there before the first check.)
TEST(TlsTest, TrustedIssuerPassesForTheCertificateNameOnly) {
  Watchdog watchdog("trusted issuer", kCaseLimit);
  const TrustedTestRoot root(Env("AUTOREG_TLS_CA_DER"));
  ASSERT_TRUE(root.Added());
  struct Case {
    std::string host;
    bool passes;
  };
  const Case cases[] = {{PeerName(), true}, {"other-name.autoreg.test", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const size_t id = PeerConnections();
    TlsContext context(c.host, "");
    Socket socket = ConnectTo("AUTOREG_TLS_CA_PORT");
    TlsStream tls(context, socket);
    try {
      tls.Handshake(Deadline::AfterMs(kWaitMs));
      EXPECT_TRUE(c.passes) << "passed for a name the certificate does not carry";
      EXPECT_FALSE(tls.Fingerprint().empty());
      EchoAndClose(tls, Payload(20000), 20000);
    } catch (const NetFailure& e) {
      EXPECT_FALSE(c.passes) << e.what();
      // Trusted but for its name: a kind of its own, so that nobody is told to pin it.
      EXPECT_EQ(e.Kind(), NetFailureKind::TlsWrongName);
      const std::string message = e.what();
      EXPECT_NE(message.find(net_texts::kCertNameMismatch), std::string::npos) << message;
      EXPECT_FALSE(e.Fingerprint().empty());
      std::printf("%s: %s\n", c.host.c_str(), message.c_str());
    }
    socket.Close();
    const PeerEntry seen = FinishedPeerEntry(id);
    EXPECT_EQ(seen.at("app_bytes") != "0", c.passes) << seen.at("app_bytes");
  }
}

// A server that just closes, without close_notify: the end of the stream, but one the caller
// can tell from a complete transfer.
TEST(TlsTest, EndWithoutCloseNotifyIsToldApart) {
  Watchdog watchdog("end without close_notify", kCaseLimit);
  TlsContext context(PeerName(), PeerFingerprint());
  Socket socket = ConnectTo("AUTOREG_TLS_PORT");
  TlsStream tls(context, socket);
  tls.Handshake(Deadline::AfterMs(kWaitMs));
  tls.WriteAll("DROP\n", Deadline::AfterMs(kWaitMs));
  char buffer[16];
  EXPECT_EQ(tls.Read(buffer, sizeof buffer, Deadline::AfterMs(kWaitMs)), 0u);
  EXPECT_FALSE(tls.CloseNotifyReceived());
}

// A server that offers only TLS 1.3: where the system has it, data passes; where it does not
// (Windows 7, Wine's SChannel), the user reads that the two share no protocol, in Chinese.
TEST(TlsTest, ServerWithOnlyTls13) {
  Watchdog watchdog("TLS 1.3 only", kCaseLimit);
  const size_t id = PeerConnections();
  TlsContext context(PeerName(), PeerFingerprint());
  Socket socket = ConnectTo("AUTOREG_TLS13_PORT");
  TlsStream tls(context, socket);
  try {
    tls.Handshake(Deadline::AfterMs(kWaitMs));
    EchoAndClose(tls, Payload(40000), 40000);
    const PeerEntry seen = FinishedPeerEntry(id);
    EXPECT_EQ(seen.at("version"), "TLSv1.3");
    EXPECT_EQ(seen.at("error"), "-");
    std::printf("TLS 1.3: the system has it\n");
  } catch (const NetFailure& e) {
    EXPECT_EQ(e.Kind(), NetFailureKind::TlsHandshake) << e.what();
    const std::string message = e.what();
    EXPECT_EQ(message.rfind(net_texts::kTlsHandshakeFailed, 0), 0u) << message;
    // The server's own alert says why, whatever code the system gives.
    EXPECT_NE(message.find(net_texts::kTlsNoCommonProtocol), std::string::npos) << message;
    socket.Close();
    const PeerEntry seen = FinishedPeerEntry(id);
    EXPECT_EQ(seen.at("handshake"), "0");
    std::printf("TLS 1.3: %s\n  the server: %s\n", message.c_str(), seen.at("error").c_str());
  }
}

// A "server" whose first record claims a length no record has and then never ends: refused
// at once, not buffered.
TEST(TlsTest, EndlessRecordIsRefused) {
  Watchdog watchdog("endless record", kCaseLimit);
  Socket listener = Socket::Listen(Endpoint{0x7F000001, 0});
  TlsContext context(PeerName(), PeerFingerprint());
  Socket socket = Socket::ConnectTo(listener.LocalEndpoint(), Deadline::AfterMs(kWaitMs));
  Socket accepted = listener.Accept(Deadline::AfterMs(kWaitMs));
  std::thread server([&accepted] {
    try {
      char hello[4096];
      accepted.Read(hello, sizeof hello, Deadline::AfterMs(kWaitMs));
      const char header[] = {22, 3, 3, '\xff', '\xff'};
      accepted.WriteAll(header, sizeof header, Deadline::AfterMs(kWaitMs));
      const std::string filler(16384, '\x01');
      for (int i = 0; i < 128; ++i) accepted.WriteAll(filler, Deadline::AfterMs(kWaitMs));
    } catch (const Exception&) {
      // The client has gone: what this case waits for.
    }
  });
  TlsStream tls(context, socket);
  try {
    tls.Handshake(Deadline::AfterMs(kWaitMs));
    ADD_FAILURE() << "the handshake passed";
  } catch (const NetFailure& e) {
    EXPECT_EQ(e.Kind(), NetFailureKind::TlsHandshake) << e.what();
    const std::string message = e.what();
    EXPECT_NE(message.find(net_texts::kTlsRecordTooLarge), std::string::npos) << message;
  }
  socket.Close();
  server.join();
}

// A server that takes the connection and says nothing: the handshake's own time limit, and
// the user's cancel, end the wait.
TEST(TlsTest, SilentServerTimesOutOrIsCancelled) {
  Watchdog watchdog("silent server", kCaseLimit);
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "timed out");
    Socket listener = Socket::Listen(Endpoint{0x7F000001, 0});
    TlsContext context(PeerName(), PeerFingerprint());
    Socket socket = Socket::ConnectTo(listener.LocalEndpoint(), Deadline::AfterMs(kWaitMs));
    Socket accepted = listener.Accept(Deadline::AfterMs(kWaitMs));
    // The canceller waits until the client hello has arrived, so the client is in its wait.
    std::thread canceller;
    if (cancel) {
      canceller = std::thread([&accepted] {
        char hello[512];
        try {
          accepted.Read(hello, sizeof hello, Deadline::AfterMs(kWaitMs));
        } catch (const Exception&) {
        }
        CancelNetwork();
      });
    }
    TlsStream tls(context, socket);
    try {
      tls.Handshake(Deadline::AfterMs(cancel ? kWaitMs : 300));
      ADD_FAILURE() << "the handshake passed";
    } catch (const NetFailure& e) {
      EXPECT_EQ(e.Kind(), cancel ? NetFailureKind::Cancelled : NetFailureKind::TimedOut);
      if (!cancel) {
        EXPECT_STREQ(e.what(), net_texts::kTlsHandshakeTimedOut);
      }
    }
    if (canceller.joinable()) canceller.join();
    ResetNetworkCancel();
  }
}

// The second connection of one context offers the first one's session. Whether the server
// takes it depends on the system's TLS; what the stream reports must match what the server saw.
TEST(TlsTest, SecondConnectionOfAContextResumesItsSession) {
  Watchdog watchdog("resumption", kCaseLimit);
  TlsContext context(PeerName(), PeerFingerprint());
  std::vector<std::string> reused;
  for (int i = 0; i < 2; ++i) {
    const size_t id = PeerConnections();
    Socket socket = ConnectTo("AUTOREG_TLS_PORT");
    TlsStream tls(context, socket);
    tls.Handshake(Deadline::AfterMs(kWaitMs));
    EchoAndClose(tls, Payload(1000), 1000);
    const PeerEntry seen = FinishedPeerEntry(id);
    EXPECT_EQ(seen.at("error"), "-");
    reused.push_back(seen.at("reused"));
    std::printf("connection %d: %s, server says reused=%s, SChannel says resumed=%d\n", i + 1,
                seen.at("version").c_str(), seen.at("reused").c_str(), tls.Resumed() ? 1 : 0);
    if (i == 0) {
      EXPECT_EQ(seen.at("reused"), "0");
    }
    if (tls.Resumed()) {
      EXPECT_EQ(seen.at("reused"), "1");
    }
  }
  RecordProperty("server_saw_resumption", reused[1]);
}

}  // namespace
}  // namespace autoreg::net
