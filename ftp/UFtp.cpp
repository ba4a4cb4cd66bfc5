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

TFtpMode ParseFtpMode(std::string_view text) {
  const std::string value = TrimBlanks(text);
  if (value.empty() || EqualsIgnoringAsciiCase(value, "active")) return TFtpMode::Active;
  if (EqualsIgnoringAsciiCase(value, "passive")) return TFtpMode::Passive;
  if (EqualsIgnoringAsciiCase(value, "auto")) return TFtpMode::Auto;
  throw Exception(ftp_texts::BadMode(value));
}

bool ParseFtpTls(std::string_view text) {
  const std::string value = TrimBlanks(text);
  if (value.empty() || EqualsIgnoringAsciiCase(value, "off")) return false;
  if (EqualsIgnoringAsciiCase(value, "explicit")) return true;
  throw Exception(ftp_texts::BadTls(value));
}

std::string ParseFtpFingerprint(std::string_view text, bool tls) {
  const std::string value = TrimBlanks(text);
  if (value.empty()) return "";
  const std::string normal = net::NormalizeFingerprint(value);
  if (normal.empty()) throw Exception(ftp_texts::BadFingerprint(value));
  if (!tls) throw Exception(ftp_texts::kFingerprintWithoutTls);
  return normal;
}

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
// made in the mode at hand.
std::string Cause(const std::exception& e, const char* dataHint) {
  if (ReplyCode(e) == 421) return Parts(ftp_texts::kServerBusy, e.what());
  if (const auto* tls = dynamic_cast<const net::ETlsFailure*>(&e))
    if (tls->kind == net::ETlsFailure::Kind::Untrusted)
      return Parts(e.what(), ftp_texts::kConfirmFingerprint);
  if (dynamic_cast<const net::EDataConnection*>(&e)) return Parts(dataHint, e.what());
  return e.what();
}

// A failure of the exchange, with its cause's reply code and whether it may pass by itself.
EFtpFailure Failure(TFtpFailure kind, const std::string& text, const std::exception& cause) {
  return EFtpFailure(kind, text, ReplyCode(cause), TransientCause(cause));
}

const char* DataHint(bool passive, TFtpMode mode) {
  if (!passive) return ftp_texts::kActiveDataConnection;
  return mode == TFtpMode::Auto ? ftp_texts::kNoDataConnection : ftp_texts::kPassiveDataConnection;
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

void TFtp::LogIn() {
  try {
    FFtp->Connect();
    FConnected = true;
  } catch (const net::ECancelled&) {
    throw;  // the user ended it: said as such, not as a failure of the exchange
  } catch (const std::exception& e) {
    FConnected = false;
    // Only the login is answered 530: the server does not take the user name or password.
    const char* lead = ReplyCode(e) == 530 ? ftp_texts::kLoginRefused : ftp_texts::kConnectFailure;
    throw Failure(TFtpFailure::Login, Parts(lead, Cause(e, DataHint(FFtp->Passive, FMode))), e);
  }
  FLoggedIn = true;
}

bool TFtp::ProbeOnce(const std::string& remote) {
  std::vector<std::string> listed;
  try {
    FFtp->List(remote, listed);
  } catch (const net::EReply& e) {
    // The server's own answer that there is no such file (pure-ftpd's 550 for a name it
    // does not list included). Every other reply, a lost connection or a wait that ran out
    // says nothing about the file.
    if (e.Code == 550 || e.Code == 450) return false;
    throw;
  }
  return !listed.empty();
}

bool TFtp::Probe(const std::string& remote) {
  FFtp->Passive = FMode == TFtpMode::Passive;
  try {
    if (FMode != TFtpMode::Auto) return ProbeOnce(remote);
    // Auto: active first, with a short wait for the server's connection.
    const int acceptTimeout = FFtp->AcceptTimeout;
    ScopeExit restore([&] { FFtp->AcceptTimeout = acceptTimeout; });
    FFtp->AcceptTimeout = std::min(acceptTimeout, AutoAcceptTimeout);
    try {
      return ProbeOnce(remote);
    } catch (const net::EDataConnection& e) {
      if (e.Code == 421) throw;
    }
  } catch (const net::ECancelled&) {
    throw;  // the user ended it: said as such, not as a failure of the exchange
  } catch (const std::exception& e) {
    throw Failure(TFtpFailure::Connection,
                  Parts(ftp_texts::kConnectFailure, Cause(e, DataHint(FFtp->Passive, FMode))), e);
  }
  // The data connection could not be made in active mode. A server may still be trying to
  // connect back and read no command meanwhile, so the same question goes on a new control
  // connection in passive mode, which the retrieval keeps.
  FFtp->Disconnect();
  FConnected = false;
  FFtp->Passive = true;
  LogIn();
  try {
    return ProbeOnce(remote);
  } catch (const net::ECancelled&) {
    throw;  // the user ended it: said as such, not as a failure of the exchange
  } catch (const std::exception& e) {
    throw Failure(TFtpFailure::Connection,
                  Parts(ftp_texts::kConnectFailure, Cause(e, DataHint(true, FMode))), e);
  }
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
  return Probe(remote);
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
  TReplacementFile::RemoveLeftovers(localFile);
  if (!FConnected) Connect(host, user, password);

  if (!Probe(remote)) throw EFtpFailure(TFtpFailure::NotFound, notFoundText);

  // On any failure the file's destructor removes what was written; the earlier file stays.
  try {
    TReplacementFile file(localFile);
    LimitedFile sink(file, MaxFileSize);
    try {
      FFtp->Get(remote, sink);
    } catch (const net::EDataConnection& e) {
      // The file's data connection could not be made: a connection matter, as at the probe.
      throw Failure(TFtpFailure::Connection,
                    Parts(ftp_texts::kRetrieveFailure, Cause(e, DataHint(FFtp->Passive, FMode))),
                    e);
    } catch (const net::ECancelled&) {
      throw;  // the user ended it: said as such, not as a failure of the exchange
    } catch (const std::exception& e) {
      if (sink.Failed()) throw;
      throw Failure(TFtpFailure::Retrieval,
                    Parts(ftp_texts::kRetrieveFailure, Cause(e, DataHint(FFtp->Passive, FMode))),
                    e);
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
