// libFuzzer target: any bytes as a table file. The reader must refuse or read them, never
// crash, hang or read outside the buffer.
#include <cstddef>
#include <cstdint>

#include "common/errors.h"
#include "db/byte_source.h"
#include "db/paradox_table.h"

using namespace autoreg;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    ParadoxTable table(std::make_unique<MemorySource>(data, size), "F", 936);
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
