// A file that replaces its destination only once it is complete. The bytes go to a
// temporary file beside the destination, created new under a name of its own; Commit puts it
// in the destination's place in one step, and anything short of Commit removes it and leaves
// the destination as it was.
//
// The tool runs elevated in a folder its users may be able to change. So the folder is
// opened once, and every later step (listing and removing leftovers, creating the temporary,
// the final rename) is made relative to that open folder, on entries opened without
// following a link: once the folder was opened, no path a user controls is looked up again.
// Should the folder's path lead elsewhere later (the folder swapped for a link or junction),
// the run stops with a failure saying so, before anything is removed or put in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/scoped.h"
#include "net/data_sink.h"

namespace autoreg {

// The folder of a destination, held open for one download.
class ReplacementFolder {
 public:
  // Opens the folder of destination ("<folder>\<name>"). Never throws: a folder that cannot
  // be opened is reported by the replacement file that cannot be created in it.
  explicit ReplacementFolder(const std::string& destination);
  ~ReplacementFolder();
  ReplacementFolder(const ReplacementFolder&) = delete;
  ReplacementFolder& operator=(const ReplacementFolder&) = delete;

  const std::string& Destination() const { return destination_; }

  // Removes the temporary files a run that was killed left beside the destination. Only
  // files (or links, never what they point to) named like our temporaries; a file that
  // cannot be removed is left. Throws when the folder's path no longer leads to the open
  // folder.
  void RemoveLeftovers();

  // The moments at which a user could swap the folder under a running download; tests hook
  // them to do just that.
  enum class Moment { LeftoversListed, BeforeCommit };
  static std::function<void(Moment)>& TestHook();

 private:
  friend class ReplacementFile;

  // Whether a directory entry's name is one of the destination's temporaries.
  static bool IsTemporaryOf(const std::string& entryName, const std::string& destinationName);
  std::string NewTemporaryName() const;  // a bare name, inside the folder
  static void RunHook(Moment moment);

  // The platform's half.
  void Open();
  std::vector<std::string> ListFiles() const;  // non-directory entries, links not followed
  void RemoveEntry(const std::string& name) const;
  // Throws the folder-replaced failure unless the folder's path still leads to the open
  // folder.
  void CheckStillInPlace() const;
#ifdef _WIN32
  // Whether an open file's final path lies directly in the open folder's final path.
  bool HoldsDirectly(void* file) const;
#endif

  std::string destination_;
  std::string dir_;   // the folder's path as given, with its trailing separator, or ""
  std::string name_;  // the destination's name inside the folder
#ifdef _WIN32
  FileHandle handle_;
  unsigned long openError_ = 0;  // why the folder could not be opened
  bool notADisk_ = false;        // the path led to a pipe's or a device's namespace
  std::wstring finalPath_;       // the open folder's own final path
#else
  FileDescriptor handle_;
  int openError_ = 0;
#endif
};

class ReplacementFile : public net::DataSink {
 public:
  // Fails, naming the destination's full path and the system's reason, when the destination
  // could not be written: held open by another program, read-only, a directory, or in a
  // directory that is missing or not writable. When the temporary file cannot be created,
  // the failure names that file.
  explicit ReplacementFile(const ReplacementFolder& folder);
  ~ReplacementFile() override;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  void Write(const char* data, size_t size) override;
  void Commit();
  // The bytes written so far.
  unsigned long long Size() const { return size_; }

 private:
  const ReplacementFolder& folder_;
  std::string temporary_;  // the temporary's name in the folder; empty once committed
#ifdef _WIN32
  FileHandle file_;
#else
  FileDescriptor file_;
#endif
  unsigned long long size_ = 0;
};

}  // namespace autoreg
