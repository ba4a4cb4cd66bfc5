// UFtp: the FTP downloader that fetches the registration file.
#pragma once

#include <memory>
#include <string>

#include "net/ftp_client.h"

namespace autoreg {

// The text every failure to connect or log in starts with.
inline constexpr const char* kFtpConnectFailure = "远程服务器连接失败，请检查网络或稍候再试。";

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
  // The component, for its port and time limits.
  net::TFtpClient& Ftp() { return *FFtp; }

 private:
  std::unique_ptr<net::TFtpClient> FFtp;
  bool FConnected = false;
};

extern TFtp* FtpClient;

// Module hooks: create FtpClient unless it exists; free it and clear the reference.
void UFtp_Initialize();
void UFtp_Finalize();

}  // namespace autoreg
