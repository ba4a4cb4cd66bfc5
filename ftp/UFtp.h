// UFtp: the FTP downloader that fetches the registration file.
#pragma once

#include <string>

namespace autoreg {

class TFtp {
 public:
  TFtp();
  virtual ~TFtp();
};

extern TFtp* FtpClient;

// Module hooks: create FtpClient unless it exists; free it and clear the reference.
void UFtp_Initialize();
void UFtp_Finalize();

}  // namespace autoreg
