#include "db/byte_source.h"

#include <cstring>

#include "common/errors.h"
#include "db/texts.h"

namespace autoreg {

void MemorySource::ReadAt(uint64_t offset, size_t len, uint8_t* out) {
  if (offset > bytes_.size() || len > bytes_.size() - offset)
    throw EDatabaseError(db_texts::kReadPastEnd);
  if (len) std::memcpy(out, bytes_.data() + offset, len);
}

std::string JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty() || dir.back() == '\\' || dir.back() == '/') return dir + name;
  return dir + "\\" + name;
}

}  // namespace autoreg
