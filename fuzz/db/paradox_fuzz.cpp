// libFuzzer target: any bytes as a table file and its .MB file. The reader must refuse or
// read them, never crash, hang, read outside the buffers or allocate what a length merely
// claims. The input is a 4-byte little-endian length, that many bytes of table, and the rest
// as the .MB file (none when the input ends with the table).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "common/errors.h"
#include "db/byte_source.h"
#include "db/paradox_table.h"
#include "tests/support/memory_source.h"

using namespace autoreg;
using autoreg::test::MemorySource;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  size_t tableSize = data[0] | (data[1] << 8) | (data[2] << 16) | (size_t{data[3]} << 24);
  data += 4;
  size -= 4;
  if (tableSize > size) tableSize = size;
  const uint8_t* mb = data + tableSize;
  const size_t mbSize = size - tableSize;
  try {
    ParadoxTable table(std::make_unique<MemorySource>(data, tableSize), "F", 936,
                       [mb, mbSize]() -> std::unique_ptr<ByteSource> {
                         if (mbSize == 0) throw DatabaseError("no .MB file");
                         return std::make_unique<MemorySource>(mb, mbSize);
                       });
    const size_t fields = table.Header().fields.size();
    for (bool more = table.First(); more; more = table.Next()) {
      for (size_t i = 0; i < fields; ++i) {
        try {
          table.IsNull(i);
          table.Text(i);
          table.Integer(i);
        } catch (const Exception&) {
        }
      }
    }
  } catch (const Exception&) {
  }
  return 0;
}
