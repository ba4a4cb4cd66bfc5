#include "ftp/UFtp.h"

namespace autoreg {

TFtp* FtpClient = nullptr;

TFtp::TFtp() = default;
TFtp::~TFtp() = default;

void UFtp_Initialize() {
  if (!FtpClient) FtpClient = new TFtp();
}

void UFtp_Finalize() {
  delete FtpClient;
  FtpClient = nullptr;
}

}  // namespace autoreg
