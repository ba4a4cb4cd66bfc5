#include "ftp/UFtp.h"

#include <algorithm>
#include <exception>
#include <vector>

#include "common/errors.h"
#include "common/scoped.h"
#include "common/text.h"
#include "ftp/replacement_file.h"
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

TFtp::TFtp() : FFtp(std::make_unique<net::TFtpClient>()), FConnected(false) {}

// The component closes a socket that is still open, without sending anything.
TFtp::~TFtp() = default;

void TFtp::Connect(const std::string& host, const std::string& user, const std::string& password) {
  try {
    FFtp->Username = user;
    FFtp->Password = password;
    FFtp->Host = host;
    FFtp->Connect();
    FConnected = true;
  } catch (const std::exception& e) {
    FConnected = false;
    throw Exception(std::string(kFtpConnectFailure) + kPartSeparator + e.what());
  }
}

bool TFtp::ProbeOnce(const std::string& remote, bool raiseDataConnection) {
  std::vector<std::string> listed;
  try {
    FFtp->List(remote, listed);
  } catch (const net::EDataConnection& e) {
    // Active mode as it always was: a refused PORT or a 425 reads as a missing file. A wait
    // that ran out is said as such, and so is anything passive mode could not set up.
    if (e.TimedOut || FFtp->Passive || raiseDataConnection) throw;
    return false;
  } catch (const net::ETimeout&) {
    // The waits are ours: the user hears which one ran out, not that the file is missing.
    throw;
  } catch (const std::exception&) {
    // A failed listing means the same to the user as a missing file.
    return false;
  }
  return !listed.empty();
}

bool TFtp::Probe(const std::string& remote) {
  FFtp->Passive = FMode == TFtpMode::Passive;
  if (FMode != TFtpMode::Auto) return ProbeOnce(remote, false);
  // Auto: active first, with a short wait for the server's connection; when that connection
  // cannot be made, the same question again in passive mode, which the retrieval keeps.
  const int acceptTimeout = FFtp->AcceptTimeout;
  ScopeExit restore([&] { FFtp->AcceptTimeout = acceptTimeout; });
  FFtp->AcceptTimeout = std::min(acceptTimeout, AutoAcceptTimeout);
  try {
    return ProbeOnce(remote, true);
  } catch (const net::EDataConnection&) {
  }
  FFtp->AcceptTimeout = acceptTimeout;
  FFtp->Passive = true;
  return ProbeOnce(remote, false);
}

void TFtp::Download(const std::string& host, const std::string& user, const std::string& password,
                    const std::string& localFile, const std::string& notFoundText) {
  // Whatever happens below, the connection ends with this call.
  ScopeExit disconnect([this] {
    FFtp->Disconnect();
    FConnected = false;
  });

  // The server is asked for the file's own name only: the login directory is where it lives.
  const std::string remote = FileNamePart(localFile);
  if (remote.find_first_of("\r\n") != std::string::npos)
    throw Exception(net::texts::LineBreakIn(net::texts::kFileName));
  TReplacementFile::RemoveLeftovers(localFile);
  if (!FConnected) Connect(host, user, password);

  if (!Probe(remote)) throw Exception(notFoundText);

  TReplacementFile file(localFile);
  FFtp->Get(remote, file);
  if (file.Size() == 0) throw Exception(ftp_texts::kEmptyFile);
  file.Commit();
}

void UFtp_Initialize() {
  if (!FtpClient) FtpClient = new TFtp();
}

void UFtp_Finalize() {
  delete FtpClient;
  FtpClient = nullptr;
}

}  // namespace autoreg
