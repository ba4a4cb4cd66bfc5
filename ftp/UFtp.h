// UFtp: the FTP downloader that fetches the registration file.
#pragma once

#include <memory>
#include <string>

#include <string_view>

#include "ftp/texts.h"
#include "net/ftp_client.h"

namespace autoreg {

// How data connections are made. Active is the exchange as it has always been; passive goes
// through firewalls and NAT that block the server's connection back; auto starts active and
// turns passive for this connection when the probe's data connection cannot be made.
enum class TFtpMode { Active, Passive, Auto };

// The [ftp] mode setting: "active", "passive" or "auto" in any case; empty (absent) is
// active. Anything else raises, naming the value.
TFtpMode ParseFtpMode(std::string_view text);

// How long auto waits for the server's connection in active mode before it turns passive.
inline constexpr int kAutoAcceptTimeoutMs = 10000;

class TFtp {
 public:
  TFtp();
  virtual ~TFtp();
  TFtp(const TFtp&) = delete;
  TFtp& operator=(const TFtp&) = delete;

  // Connects and logs in. Any failure becomes the connect-failure text, two CRs and the
  // underlying message.
  void Connect(const std::string& host, const std::string& user, const std::string& password);

  // Fetches the file named by localFile's last part into localFile: connects unless already
  // connected, asks for a name list of that name, raises notFoundText unchanged when nothing
  // is listed (or the listing fails), retrieves the file, and disconnects on every way out.
  // The previous local file stays as it was until the server has confirmed the transfer.
  void Download(const std::string& host, const std::string& user, const std::string& password,
                const std::string& localFile, const std::string& notFoundText);

  bool Connected() const { return FConnected; }
  void SetMode(TFtpMode mode) { FMode = mode; }
  TFtpMode Mode() const { return FMode; }
  // Auto mode's wait for the server's connection before it turns passive.
  int AutoAcceptTimeout = kAutoAcceptTimeoutMs;
  // The component, for its port and time limits.
  net::TFtpClient& Ftp() { return *FFtp; }

 private:
  // The probe: true when the server lists the name.
  bool Probe(const std::string& remote);
  // raiseDataConnection: a data connection that cannot be made is raised, not read as a
  // missing file (auto mode then tries passive).
  bool ProbeOnce(const std::string& remote, bool raiseDataConnection);

  std::unique_ptr<net::TFtpClient> FFtp;
  bool FConnected = false;
  TFtpMode FMode = TFtpMode::Active;
};

extern TFtp* FtpClient;

// Module hooks: create FtpClient unless it exists; free it and clear the reference.
void UFtp_Initialize();
void UFtp_Finalize();

}  // namespace autoreg
