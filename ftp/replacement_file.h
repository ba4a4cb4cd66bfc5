// A file that replaces its destination only once it is complete. The bytes go to a
// temporary file beside the destination; Commit puts it in the destination's place in one
// step, and anything short of Commit leaves the destination as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "net/ftp_client.h"

namespace autoreg {

class TReplacementFile : public net::DataSink {
 public:
  // Fails, naming the destination's full path and the system's reason, when the destination
  // could not be written: held open by another program, read-only, a directory, or in a
  // directory that is missing or not writable.
  explicit TReplacementFile(const std::string& destination);
  ~TReplacementFile() override;
  TReplacementFile(const TReplacementFile&) = delete;
  TReplacementFile& operator=(const TReplacementFile&) = delete;

  void Write(const char* data, size_t size) override;
  void Commit();

 private:
  void Discard();

  std::string destination_;
  std::string temporary_;
  intptr_t handle_;  // the temporary file's handle (HANDLE or file descriptor)
  bool open_ = false;
};

// "无法创建文件“path”。" and the system's reason, the way a file failure is reported.
std::string FileErrorText(const char* what, const std::string& path, const std::string& reason);

}  // namespace autoreg
