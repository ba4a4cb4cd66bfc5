// Where the table reader gets its bytes from: a table file opened read-only and shared (or,
// in fuzzing and tests, bytes in memory: tests/support/memory_source.h). Every read names its
// offset; a source never reads past its size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace autoreg {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The size at opening time. The invoicing system may grow the file while we read it; we
  // only ever look at what was there when we opened it.
  virtual uint64_t Size() const = 0;
  // Fills out with len bytes from offset. Throws DatabaseError when the range is not inside
  // Size() or the platform read fails.
  virtual void ReadAt(uint64_t offset, size_t len, uint8_t* out) = 0;
};

// Thrown when a table file cannot be opened; Missing() tells "no such file" from the rest.
class TableFileError;

// Opens the file named fileName in directory dir (both UTF-8, Windows path form) for
// reading, sharing read, write and delete with every other process, so that a running
// invoicing system is never locked out. Where the file system is case-sensitive, a name that
// differs only in ASCII case is found too, as Windows would.
std::unique_ptr<ByteSource> OpenTableFile(const std::string& dir, const std::string& fileName);

// dir and name joined with one backslash.
std::string JoinPath(const std::string& dir, const std::string& name);

}  // namespace autoreg
