#include "ftp/downloader.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "common/errors.h"
#include "common/scoped.h"
#include "common/text.h"
#include "ftp/replacement_file.h"
#include "ftp/retry_policy.h"
#include "net/texts.h"

namespace autoreg {

namespace {

using Kind = net::NetFailureKind;

// How a failure of the network layer is told: the lead it brings of its own (TLS) or none (the
// step's), whether it is a data connection that could not be made, what happened and what the
// staff could change, and the reply code behind it.
struct Account {
  const char* ownLead = nullptr;
  bool dataConnection = false;
  bool busy = false;  // the server full or closing down (421), not a data connection's matter
  bool brokenProtocol = false;  // the server broke the protocol: neither the network nor a wait
  std::string cause;
  std::string advice;
  int code = 0;
};

// The advice for a data connection that cannot be made, worded for the mode the user set:
// auto has tried both already, and its failure is the network's (a firewall), not a setting's.
struct DataHint {
  const char* cause;
  const char* advice;
};
DataHint DataHintFor(bool passive, FtpMode mode) {
  if (mode == FtpMode::Auto) return {ftp_texts::kNoDataConnection, ""};
  return passive ? DataHint{ftp_texts::kPassiveDataConnection, ftp_texts::kTryActiveOrCall}
                 : DataHint{ftp_texts::kActiveDataConnection, ftp_texts::kTryPassive};
}

// The one place that reads a failure's kind for the user's text. The cause: a Chinese
// sentence where the server's words alone would not tell the user what happened, then those
// words (or our own account of a wait or a lost connection). hint is the advice for a data
// connection that cannot be made in the mode at hand; pinned says the settings name the
// certificate's fingerprint; loggedIn that the login on this connection went through, so a TLS
// failure now is a data connection's.
Account Explain(const net::NetFailure& e, DataHint hint, bool pinned, bool loggedIn) {
  Account told;
  told.cause = e.what();
  switch (e.Kind()) {
    case Kind::TlsSessionNotResumed:
      told.code = e.Code();
      told.dataConnection = true;
      told.cause = JoinParts({ftp_texts::kTlsSessionNotResumed, e.what()});
      told.advice = ftp_texts::kSessionReuseSetting;
      break;
    case Kind::DataConnection:
      told.code = e.Code();
      told.dataConnection = true;
      // A 421 says the server is closing down, whichever command it answered.
      told.busy = e.Code() == 421;
      told.cause = JoinParts({told.busy ? ftp_texts::kServerBusy : hint.cause, e.what()});
      if (!told.busy) told.advice = hint.advice;
      break;
    case Kind::ConnectBack:
      // Active mode: the server could not connect back, a 421 that says so included.
      told.code = e.Code();
      told.dataConnection = true;
      told.cause = JoinParts({hint.cause, e.what()});
      told.advice = hint.advice;
      break;
    case Kind::ForeignDataConnection:
      // Not a router's doing: the server's connection came from elsewhere.
      told.dataConnection = true;
      told.cause = JoinParts({ftp_texts::kForeignDataConnection, e.what()});
      told.advice = ftp_texts::kTryPassiveOrCall;
      break;
    case Kind::Reply:
      told.code = e.Code();
      told.busy = e.Code() == 421;
      if (told.busy) told.cause = JoinParts({ftp_texts::kServerBusy, e.what()});
      break;
    case Kind::TlsRefused:
      // The server would not begin TLS: no network fault, and waiting will not mend it.
      told.code = e.Code();
      told.ownLead = ftp_texts::kTlsNotStarted;
      break;
    case Kind::Protocol:
      told.code = e.Code();
      told.brokenProtocol = true;
      break;
    case Kind::TlsWrongName:
      // On a data connection, after the login: not the certificate the login was made with.
      if (loggedIn) {
        told.ownLead = ftp_texts::kDataCertificateRejected;
        break;
      }
      // Issued by a trusted authority for another name: the host name in the settings or the
      // server's certificate is at fault, and pinning it would only hide that.
      told.ownLead = ftp_texts::kCertificateRejected;
      told.cause = JoinParts({e.what(), ftp_texts::kCertificateForAnotherName});
      told.advice = ftp_texts::kCheckHostName;
      break;
    case Kind::TlsHandshake:
      told.ownLead = loggedIn ? ftp_texts::kDataTlsFailure : ftp_texts::kTlsHandshakeFailure;
      break;
    case Kind::TlsUntrusted:
    case Kind::TlsRevoked:
      // The control connection's certificate passed, and the data connection shows another
      // that does not: someone's on the way, and nothing of theirs is to be pinned.
      if (loggedIn) {
        told.ownLead = ftp_texts::kDataCertificateRejected;
        break;
      }
      // A certificate that is not the pinned one may be an impostor's: its fingerprint is
      // never to be pinned.
      told.ownLead = ftp_texts::kCertificateRejected;
      if (pinned) {
        told.cause = JoinParts({e.what(), ftp_texts::kWrongCertificate});
        told.advice = ftp_texts::kCertificateAdvice;
      } else {
        told.cause = JoinParts({e.what(), ftp_texts::kConfirmFingerprint});
        told.advice = JoinParts({ftp_texts::kCertificateAdvice, ftp_texts::kPinFingerprint});
      }
      break;
    case Kind::Cancelled:
    case Kind::TimedOut:
    case Kind::PeerGone:
    case Kind::SocketError:
    case Kind::TlsUnavailable:
    case Kind::Local:
      break;
  }
  return told;
}

// The lead of a failure: a TLS failure has its own, whatever the step; a data connection
// that cannot be made is not a failure to connect (unless the server is closing down); else
// the step's own.
const char* Lead(const Account& told, const char* stepLead) {
  if (told.ownLead) return told.ownLead;
  if (stepLead == ftp_texts::kConnectFailure && told.dataConnection && !told.busy)
    return ftp_texts::kDataConnectionFailure;
  // The connect-failure text sends the user to the network and to waiting: neither mends a
  // server that breaks the protocol.
  if (stepLead == ftp_texts::kConnectFailure && told.brokenProtocol)
    return ftp_texts::kServerBrokeProtocol;
  return stepLead;
}

// A server that demands TLS says so at the login in words of its own: vsftpd "530
// Non-anonymous sessions must use encryption.", pure-ftpd "421 ... reconnect using TLS
// security mechanisms.", proftpd "550 SSL/TLS required on the control channel".
bool DemandsTls(const net::NetFailure& e) {
  if (e.Kind() != Kind::Reply) return false;
  const std::string text = AsciiLower(e.what());
  for (const char* word : {"tls", "ssl", "encrypt", "加密"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

// Whether the reply behind a failure is the server's own word for code.
bool RepliedWith(const net::NetFailure& e, int code) {
  return e.Kind() == Kind::Reply && e.Code() == code;
}

// Whether auto mode tries passive after this: every sign that the server cannot connect back
// (its 421 saying so included), a data connection that could not be made, but not for a
// server closing down, nor for a TLS session the server wanted resumed, which no mode changes.
bool FallsBack(const net::NetFailure& e) {
  return e.Kind() == Kind::ConnectBack || e.Kind() == Kind::ForeignDataConnection ||
         (e.Kind() == Kind::DataConnection && e.Code() != 421);
}

// Runs a step of the exchange and hands a failure of the network layer to failed, which
// raises what the user reads (or notes it). The user's cancel passes through untouched: it is
// said as such, not as a failure of the exchange. Anything else (the downloader's own
// Failure, from a new login or the local file) passes through as it is.
template <typename Step, typename OnFailure>
void Guarded(Step&& step, OnFailure&& failed) {
  try {
    step();
  } catch (const net::ExchangeCancelled&) {
    throw;
  } catch (const net::NetFailure& e) {
    failed(e);
  }
}

// The local file's own failures, told as they are, as the retrieval's.
template <typename Step>
void LocalStep(Step&& step) {
  try {
    step();
  } catch (const std::exception& e) {
    throw Failure(Stage::Transfer, e.what());
  }
}

// The file being written, with the size limit. Its failures (the local file, the limit) are
// the retrieval's, told as they are, and pass through the network layer as such.
class LimitedFile : public net::DataSink {
 public:
  LimitedFile(ReplacementFile& file, unsigned long long limit) : file_(file), limit_(limit) {}
  // A server that announces more than the limit is refused at its 1xx, before any byte.
  void Announced(unsigned long long size) override {
    if (size > limit_) throw Failure(Stage::Transfer, ftp_texts::FileTooLarge(limit_));
  }
  void Write(const char* data, size_t size) override {
    if (size > limit_ - std::min(limit_, file_.Size()))
      throw Failure(Stage::Transfer, ftp_texts::FileTooLarge(limit_));
    LocalStep([&] { file_.Write(data, size); });
  }

 private:
  ReplacementFile& file_;
  unsigned long long limit_;
};

}  // namespace

FtpDownloader::FtpDownloader(const FtpLimits& limits) : limits_(limits) {}

// A session still open closes its socket without sending anything.
FtpDownloader::~FtpDownloader() = default;

void FtpDownloader::Begin(const FtpOptions& options, const net::FtpTrace& trace) {
  options_ = &options;
  trace_ = trace;
  mode_ = options.mode;
  connected_ = false;
  loggedIn_ = false;
  session_ = NewSession(mode_ == FtpMode::Passive ? net::DataConnections::Passive
                                                  : net::DataConnections::Active);
}

void FtpDownloader::End() {
  session_->Disconnect();
  connected_ = false;
  passiveUsed_ = session_->Passive();
  ipv6Used_ = session_->OverIPv6();
  // The session holds the password and the caller's trace: neither outlives the exchange.
  session_.reset();
  trace_ = nullptr;
  options_ = nullptr;
}

std::unique_ptr<net::FtpSession> FtpDownloader::NewSession(net::DataConnections data) const {
  net::FtpTimeLimits limits = limits_;
  if (mode_ == FtpMode::Auto && data == net::DataConnections::Active)
    limits.acceptTimeout = std::min(limits.acceptTimeout, limits_.autoAcceptTimeout);
  return std::make_unique<net::FtpSession>(*options_, data, limits, trace_);
}

Failure FtpDownloader::Failed(Stage stage, const char* stepLead, const net::NetFailure& cause,
                              const char* stepAdvice) const {
  const Account told = Explain(cause, DataHintFor(Passive(), mode_), Pinned(), connected_);
  const char* lead = Lead(told, stepLead);
  // The step's advice goes with its own lead only: a TLS failure at the login has its own.
  const std::string advice = lead == stepLead ? JoinParts({stepAdvice, told.advice}) : told.advice;
  return Failure({stage, lead, told.cause, advice, told.code, TransientCause(cause)});
}

void FtpDownloader::LogIn() {
  connected_ = false;
  Guarded([&] { session_->Connect(); },
          [&](const net::NetFailure& e) {
            // Refused at the login for want of TLS: no user name or password is at fault.
            if (!options_->tls && DemandsTls(e))
              throw Failure(
                  {Stage::Connection, ftp_texts::kTlsRequired, e.what(), ftp_texts::kTurnTlsOn});
            // Only the login is answered 530: the server does not take the user name or
            // password.
            if (RepliedWith(e, 530))
              throw Failed(Stage::Connection, ftp_texts::kLoginRefused, e, ftp_texts::kCheckLogin);
            throw Failed(Stage::Connection, ftp_texts::kConnectFailure, e);
          });
  connected_ = true;
  loggedIn_ = true;
}

bool FtpDownloader::ProbeOnce(const std::string& remote) {
  std::vector<std::string> listed;
  try {
    session_->List(remote, listed);
  } catch (const net::NetFailure& e) {
    // The server's own answer that there is no such file, or so it seems: every other reply,
    // a lost connection or a wait that ran out says nothing about the file.
    if (!RepliedWith(e, 550) && !RepliedWith(e, 450)) throw;
  }
  if (!listed.empty()) {
    foundBy_ = FileFoundBy::NameList;
    return true;
  }
  // pure-ftpd (since 1.0.48) takes NLST's argument for a directory and answers 550 for every
  // file, while it answers SIZE as it should: asked once before "not there" is said.
  try {
    session_->Size(remote);
  } catch (const net::NetFailure& e) {
    // 550: not there; 500/502: not understood, and the name list's answer holds.
    if (e.Kind() != Kind::Reply || e.Code() == 421) throw;
    return false;
  }
  foundBy_ = FileFoundBy::Size;
  return true;
}

void FtpDownloader::InMode(const std::function<void()>& transfer) {
  if (mode_ == FtpMode::Auto && !session_->Passive()) {
    try {
      return transfer();
    } catch (const net::NetFailure& e) {
      if (!FallsBack(e)) throw;
    }
    // The data connection could not be made in active mode. A server may still be trying to
    // connect back and read no command meanwhile, so the same request goes on a new control
    // connection in passive mode, which the rest of the run keeps.
    session_->Disconnect();
    connected_ = false;
    session_ = NewSession(net::DataConnections::Passive);
    LogIn();
  }
  transfer();
}

bool FtpDownloader::Probe(const std::string& remote) {
  bool found = false;
  Guarded([&] { InMode([&] { found = ProbeOnce(remote); }); },
          [&](const net::NetFailure& e) {
            throw Failed(Stage::Connection, ftp_texts::kConnectFailure, e);
          });
  return found;
}

bool FtpDownloader::Check(const FtpOptions& options, const std::string& remote,
                          const net::FtpTrace& trace) {
  Begin(options, trace);
  const ScopeExit end([this] { End(); });
  if (remote.find_first_of("\r\n") != std::string::npos)
    throw Failure(Stage::Connection, net_texts::LineBreakIn(net_texts::kFileName));
  LogIn();
  dataTested_ = false;
  dataUntested_.clear();
  const bool found = Probe(remote);
  dataTested_ = session_->DataConnectionProven();
  if (dataTested_) return found;
  // The question went without data (a 550 to NLST, and SIZE): a name list of the directory
  // shows whether a data connection can be made at all.
  Guarded(
      [&] {
        std::vector<std::string> names;
        InMode([&] { session_->List("", names); });
        dataTested_ = true;
      },
      [&](const net::NetFailure& e) {
        const Account told = Explain(e, DataHintFor(Passive(), mode_), Pinned(), connected_);
        if (told.dataConnection)
          throw Failed(Stage::Connection, ftp_texts::kDataConnectionFailure, e);
        dataUntested_ = told.cause;
      });
  return found;
}

void FtpDownloader::Download(const FtpOptions& options, const std::string& localFile,
                             const std::string& notFoundText, const net::FtpTrace& trace) {
  // Whatever happens below, the connection ends with this call.
  Begin(options, trace);
  const ScopeExit end([this] { End(); });

  // The server is asked for the file's own name only: the login directory is where it lives.
  const std::string remote = FileNamePart(localFile);
  if (remote.find_first_of("\r\n") != std::string::npos)
    throw Failure(Stage::Connection, net_texts::LineBreakIn(net_texts::kFileName));
  // The folder is opened once; every step in it below goes through this open folder.
  ReplacementFolder folder(localFile);
  folder.RemoveLeftovers();
  LogIn();

  if (!Probe(remote)) throw Failure(Stage::NotOnServer, notFoundText);

  // On any failure the file's destructor removes what was written; the earlier file stays.
  std::optional<ReplacementFile> file;
  LocalStep([&] { file.emplace(folder); });
  LimitedFile sink(*file, limits_.maxFileSize);
  Guarded([&] { InMode([&] { session_->Get(remote, sink); }); },
          [&](const net::NetFailure& e) {
            // The file's data connection could not be made: a connection matter, as at the
            // probe.
            if (Explain(e, DataHintFor(Passive(), mode_), Pinned(), connected_).dataConnection)
              throw Failed(Stage::Connection, ftp_texts::kRetrieveFailure, e);
            // The server's own word that there is no such file (a name list without the exact
            // name led here): not a failure to try again.
            if (RepliedWith(e, 550) && file->Size() == 0)
              throw Failure(Stage::NotOnServer, notFoundText);
            throw Failed(Stage::Transfer, ftp_texts::kRetrieveFailure, e);
          });
  if (file->Size() == 0) throw Failure(Stage::Transfer, ftp_texts::kEmptyFile);
  LocalStep([&] { file->Commit(); });
}

}  // namespace autoreg
