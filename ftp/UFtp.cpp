#include "ftp/UFtp.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "common/errors.h"
#include "common/scoped.h"
#include "common/text.h"
#include "ftp/replacement_file.h"
#include "ftp/retry_policy.h"
#include "net/texts.h"

namespace autoreg {
TFtp* FtpClient = nullptr;

namespace {

std::string Parts(const std::string& a, const std::string& b) { return a + kPartSeparator + b; }

// The reply code behind a failure of the component, or 0.
int ReplyCode(const std::exception& e) {
  if (const auto* reply = dynamic_cast<const net::EReply*>(&e)) return reply->Code;
  if (const auto* data = dynamic_cast<const net::EDataConnection*>(&e)) return data->Code;
  return 0;
}

// What follows a step's lead: a Chinese sentence where the server's words alone would not
// tell the user what happened and what to do, then those words (or our own account of a
// wait or a lost connection). dataHint is the advice for a data connection that cannot be
// made in the mode at hand; pinned says the settings name the certificate's fingerprint.
std::string Cause(const std::exception& e, const char* dataHint, bool pinned) {
  if (dynamic_cast<const net::ETlsSessionNotResumed*>(&e))
    return Parts(ftp_texts::kTlsSessionNotResumed, e.what());
  if (ReplyCode(e) == 421) return Parts(ftp_texts::kServerBusy, e.what());
  if (const auto* tls = dynamic_cast<const net::ETlsFailure*>(&e)) {
    // Every kind but the handshake is the certificate's. A certificate that is not the
    // pinned one may be an impostor's: its fingerprint is never to be pinned.
    if (tls->kind != net::ETlsFailure::Kind::Handshake)
      return Parts(e.what(),
                   pinned ? ftp_texts::kWrongCertificate : ftp_texts::kConfirmFingerprint);
  }
  if (dynamic_cast<const net::EDataConnection*>(&e)) return Parts(dataHint, e.what());
  return e.what();
}

// The lead of a failure: a TLS failure has its own, whatever the step; a data connection
// that cannot be made is not a failure to connect; else the step's own.
const char* Lead(const std::exception& e, const char* stepLead) {
  if (const auto* tls = dynamic_cast<const net::ETlsFailure*>(&e))
    return tls->kind == net::ETlsFailure::Kind::Handshake ? ftp_texts::kTlsHandshakeFailure
                                                          : ftp_texts::kCertificateRejected;
  // A 421 says the server is closing down, whichever command it answered.
  if (stepLead == ftp_texts::kConnectFailure && dynamic_cast<const net::EDataConnection*>(&e) &&
      ReplyCode(e) != 421)
    return ftp_texts::kDataConnectionFailure;
  return stepLead;
}

// A server that demands TLS says so at the login in words of its own: vsftpd "530
// Non-anonymous sessions must use encryption.", pure-ftpd "421 ... reconnect using TLS
// security mechanisms.", proftpd "550 SSL/TLS required on the control channel".
bool DemandsTls(const std::exception& e) {
  if (!dynamic_cast<const net::EReply*>(&e)) return false;
  const std::string text = AsciiLower(e.what());
  for (const char* word : {"tls", "ssl", "encrypt", "加密"})
    if (text.find(word) != std::string::npos) return true;
  return false;
}

// The advice for a data connection that cannot be made, worded for the mode the user set:
// auto has tried both already.
const char* DataHint(bool passive, TFtpMode mode) {
  if (mode == TFtpMode::Auto) return ftp_texts::kNoDataConnection;
  return passive ? ftp_texts::kPassiveDataConnection : ftp_texts::kActiveDataConnection;
}

// Whether auto mode tries passive after this: not for a server closing down, nor for a TLS
// session the server wanted resumed, which no mode changes.
bool FallsBack(const net::EDataConnection& e) {
  return e.Code != 421 && !dynamic_cast<const net::ETlsSessionNotResumed*>(&e);
}

// The file being written, with the size limit; it remembers whether a failure was its own
// (the local file, the limit) rather than the network's.
class LimitedFile : public net::DataSink {
 public:
  LimitedFile(TReplacementFile& file, unsigned long long limit) : file_(file), limit_(limit) {}
  void Write(const char* data, size_t size) override {
    if (size > limit_ - std::min(limit_, file_.Size())) {
      failed_ = true;
      throw Exception(ftp_texts::FileTooLarge(limit_));
    }
    try {
      file_.Write(data, size);
    } catch (...) {
      failed_ = true;
      throw;
    }
  }
  bool Failed() const { return failed_; }

 private:
  TReplacementFile& file_;
  unsigned long long limit_;
  bool failed_ = false;
};

}  // namespace

TFtp::TFtp() : FFtp(std::make_unique<net::FtpSession>()), FConnected(false) {}

// The component closes a socket that is still open, without sending anything.
TFtp::~TFtp() = default;

void TFtp::Connect(const std::string& host, const std::string& user, const std::string& password) {
  FFtp->Username = user;
  FFtp->Password = password;
  FFtp->Host = host;
  LogIn();
}

std::string TFtp::Told(const char* stepLead, const std::exception& cause) const {
  return Parts(Lead(cause, stepLead), Cause(cause, DataHint(FFtp->Passive, FMode), Pinned()));
}

EFtpFailure TFtp::Failed(TFtpFailure kind, const char* stepLead,
                         const std::exception& cause) const {
  return EFtpFailure(kind, Told(stepLead, cause), ReplyCode(cause), TransientCause(cause));
}

void TFtp::LogIn() {
  try {
    FFtp->Connect();
    FConnected = true;
  } catch (const net::ECancelled&) {
    throw;  // the user ended it: said as such, not as a failure of the exchange
  } catch (const std::exception& e) {
    FConnected = false;
    // Refused at the login for want of TLS: no user name or password is at fault.
    if (!FFtp->Tls && DemandsTls(e))
      throw EFtpFailure(TFtpFailure::Login, Parts(ftp_texts::kTlsRequired, e.what()));
    // Only the login is answered 530: the server does not take the user name or password.
    const char* lead = ReplyCode(e) == 530 ? ftp_texts::kLoginRefused : ftp_texts::kConnectFailure;
    throw Failed(TFtpFailure::Login, lead, e);
  }
  FLoggedIn = true;
}

bool TFtp::ProbeOnce(const std::string& remote) {
  std::vector<std::string> listed;
  try {
    FFtp->List(remote, listed);
  } catch (const net::EReply& e) {
    // The server's own answer that there is no such file, or so it seems: every other reply,
    // a lost connection or a wait that ran out says nothing about the file.
    if (e.Code != 550 && e.Code != 450) throw;
  }
  if (!listed.empty()) {
    FFoundBy = TFoundBy::NameList;
    return true;
  }
  // pure-ftpd (since 1.0.48) takes NLST's argument for a directory and answers 550 for every
  // file, while it answers SIZE as it should: asked once before "not there" is said.
  try {
    FFtp->Size(remote);
  } catch (const net::EReply& e) {
    if (e.Code == 421) throw;
    return false;  // 550: not there; 500/502: not understood, and the name list's answer holds
  }
  FFoundBy = TFoundBy::Size;
  return true;
}

void TFtp::InMode(const std::function<void()>& transfer) {
  if (FMode == TFtpMode::Auto && !FFtp->Passive) {
    const int acceptTimeout = FFtp->AcceptTimeout;
    ScopeExit restore([&] { FFtp->AcceptTimeout = acceptTimeout; });
    FFtp->AcceptTimeout = std::min(acceptTimeout, AutoAcceptTimeout);
    try {
      return transfer();
    } catch (const net::EDataConnection& e) {
      if (!FallsBack(e)) throw;
    }
    // The data connection could not be made in active mode. A server may still be trying to
    // connect back and read no command meanwhile, so the same request goes on a new control
    // connection in passive mode, which the rest of the run keeps.
    FFtp->Disconnect();
    FConnected = false;
    FFtp->Passive = true;
    LogIn();
  }
  transfer();
}

bool TFtp::Probe(const std::string& remote) {
  FFtp->Passive = FMode == TFtpMode::Passive;
  bool found = false;
  try {
    InMode([&] { found = ProbeOnce(remote); });
  } catch (const EFtpFailure&) {
    throw;  // the new login of auto mode's fallback, said as a login's
  } catch (const net::ECancelled&) {
    throw;  // the user ended it: said as such, not as a failure of the exchange
  } catch (const std::exception& e) {
    throw Failed(TFtpFailure::Connection, ftp_texts::kConnectFailure, e);
  }
  return found;
}

bool TFtp::Check(const std::string& host, const std::string& user, const std::string& password,
                 const std::string& remote) {
  ScopeExit disconnect([this] {
    FFtp->Disconnect();
    FConnected = false;
  });
  FLoggedIn = FConnected;
  if (remote.find_first_of("\r\n") != std::string::npos)
    throw EFtpFailure(TFtpFailure::Connection, net_texts::LineBreakIn(net_texts::kFileName));
  if (!FConnected) Connect(host, user, password);
  FDataTested = false;
  FDataUntested.clear();
  const bool found = Probe(remote);
  FDataTested = FFtp->DataConnectionProven();
  if (FDataTested) return found;
  // The question went without data (a 550 to NLST, and SIZE): a name list of the directory
  // shows whether a data connection can be made at all.
  try {
    std::vector<std::string> names;
    InMode([&] { FFtp->List("", names); });
    FDataTested = true;
  } catch (const EFtpFailure&) {
    throw;
  } catch (const net::ECancelled&) {
    throw;
  } catch (const net::EDataConnection& e) {
    throw Failed(TFtpFailure::Connection, ftp_texts::kDataConnectionFailure, e);
  } catch (const std::exception& e) {
    FDataUntested = Cause(e, DataHint(FFtp->Passive, FMode), Pinned());
  }
  return found;
}

void TFtp::Download(const std::string& host, const std::string& user, const std::string& password,
                    const std::string& localFile, const std::string& notFoundText) {
  // Whatever happens below, the connection ends with this call.
  ScopeExit disconnect([this] {
    FFtp->Disconnect();
    FConnected = false;
  });
  FLoggedIn = FConnected;

  // The server is asked for the file's own name only: the login directory is where it lives.
  const std::string remote = FileNamePart(localFile);
  if (remote.find_first_of("\r\n") != std::string::npos)
    throw EFtpFailure(TFtpFailure::Connection, net_texts::LineBreakIn(net_texts::kFileName));
  // The folder is opened once; every step in it below goes through this open folder.
  TReplacementFolder folder(localFile);
  folder.RemoveLeftovers();
  if (!FConnected) Connect(host, user, password);

  if (!Probe(remote)) throw EFtpFailure(TFtpFailure::NotFound, notFoundText);

  // On any failure the file's destructor removes what was written; the earlier file stays.
  try {
    TReplacementFile file(folder);
    LimitedFile sink(file, MaxFileSize);
    try {
      InMode([&] { FFtp->Get(remote, sink); });
    } catch (const EFtpFailure&) {
      throw;  // the new login of auto mode's fallback
    } catch (const net::EDataConnection& e) {
      // The file's data connection could not be made: a connection matter, as at the probe.
      throw Failed(TFtpFailure::Connection, ftp_texts::kRetrieveFailure, e);
    } catch (const net::ECancelled&) {
      throw;  // the user ended it: said as such, not as a failure of the exchange
    } catch (const std::exception& e) {
      if (sink.Failed()) throw;
      // The server's own word that there is no such file (a name list without the exact
      // name led here): not a failure to try again.
      if (ReplyCode(e) == 550 && file.Size() == 0)
        throw EFtpFailure(TFtpFailure::NotFound, notFoundText);
      throw Failed(TFtpFailure::Retrieval, ftp_texts::kRetrieveFailure, e);
    }
    if (file.Size() == 0) throw Exception(ftp_texts::kEmptyFile);
    file.Commit();
  } catch (const EFtpFailure&) {
    throw;
  } catch (const net::ECancelled&) {
    throw;  // the user ended it: said as such, not as a failure of the exchange
  } catch (const std::exception& e) {
    throw EFtpFailure(TFtpFailure::Retrieval, e.what());
  }
}

void UFtp_Initialize() {
  if (!FtpClient) FtpClient = new TFtp();
}

void UFtp_Finalize() {
  delete FtpClient;
  FtpClient = nullptr;
}

}  // namespace autoreg
