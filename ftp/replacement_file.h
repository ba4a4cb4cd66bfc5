// A file that replaces its destination only once it is complete. The bytes go to a
// temporary file beside the destination, created new under a name of its own; Commit puts it
// in the destination's place in one step, and anything short of Commit removes it and leaves
// the destination as it was.
#pragma once

#include <cstddef>
#include <string>

#include "common/scoped.h"
#include "net/data_sink.h"

namespace autoreg {

class TReplacementFile : public net::DataSink {
 public:
  // Fails, naming the destination's full path and the system's reason, when the destination
  // could not be written: held open by another program, read-only, a directory, or in a
  // directory that is missing or not writable. When the temporary file cannot be created,
  // the failure names that file.
  explicit TReplacementFile(const std::string& destination);
  ~TReplacementFile() override;
  TReplacementFile(const TReplacementFile&) = delete;
  TReplacementFile& operator=(const TReplacementFile&) = delete;

  void Write(const char* data, size_t size) override;
  void Commit();
  // The bytes written so far.
  unsigned long long Size() const { return size_; }

  // Removes the temporary files a run that was killed left beside destination. Only files
  // (or links, never what they point to) named like our temporaries; failures are ignored.
  static void RemoveLeftovers(const std::string& destination);

 private:
  // Whether a directory entry's name is one of destination's temporaries.
  static bool IsTemporaryOf(const std::string& entryName, const std::string& destinationName);
  static std::string NewTemporaryName(const std::string& destination);
  static void RemoveFile(const std::string& path);

  std::string destination_;
  std::string temporary_;  // empty once committed
#ifdef _WIN32
  FileHandle file_;
#else
  FileDescriptor file_;
#endif
  unsigned long long size_ = 0;
};

}  // namespace autoreg
