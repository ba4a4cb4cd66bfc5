#include "ftp/UFtp.h"

#include <exception>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "ftp/replacement_file.h"

namespace autoreg {
TFtp* FtpClient = nullptr;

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

void TFtp::Download(const std::string& host, const std::string& user, const std::string& password,
                    const std::string& localFile, const std::string& notFoundText) {
  // Whatever happens below, the connection ends with this call.
  struct Disconnect {
    TFtp& self;
    ~Disconnect() {
      self.FFtp->Disconnect();
      self.FConnected = false;
    }
  } disconnect{*this};

  // The server is asked for the file's own name only: the login directory is where it lives.
  const std::string remote = FileNamePart(localFile);
  if (remote.find_first_of("\r\n") != std::string::npos)
    throw Exception("文件名中不能含有回车或换行字符。");
  if (!FConnected) Connect(host, user, password);

  std::vector<std::string> listed;
  try {
    FFtp->List(remote, listed);
  } catch (const std::exception&) {
    // A failed listing means the same to the user as a missing file.
    listed.clear();
  }
  if (listed.empty()) throw Exception(notFoundText);

  TReplacementFile file(localFile);
  FFtp->Get(remote, file);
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
