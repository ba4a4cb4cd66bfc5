// Reading the first row of a 1-row and a 1,000,000-row table, both written by pxlib: the two
// should cost the same (goal: ratio under 1.5). pxlib's time for the same first row is shown
// beside ours. Prints figures; judges nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "db/byte_source.h"
#include "db/paradox_table.h"
#include "paradox_writer.h"
#include "pxlib.h"

using namespace autoreg;
using Clock = std::chrono::steady_clock;

namespace {

fixtures::TableDef StatusLike() { return fixtures::StatusTable("short", {}); }

// The row depends on i alone, so both tables begin with the same row: i = 0 gives "91110108000",
// "0" and "示例公司0". The second cell wraps, so row 30000 holds "0" again.
fixtures::Row Generated(size_t i) {
  return {fixtures::Cell("9111010800" + std::to_string(i)),
          fixtures::Cell(std::to_string(i % 30000)),
          fixtures::Cell("示例公司" + std::to_string(i))};
}

// Median of runs, in microseconds.
template <typename F>
double MedianMicros(int runs, F f) {
  // Runs must be at least 1, or the final index would read an empty vector. An even count gives
  // the upper of the two middle times.
  std::vector<double> t;
  for (int i = 0; i < runs; ++i) {
    const auto a = Clock::now();
    f();
    t.push_back(std::chrono::duration<double, std::micro>(Clock::now() - a).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

std::string OursFirstRow(const std::string& dir, const std::string& file) {
  // The table is opened anew on each call, so a timed run covers the opening as well as the first
  // row. A table without rows gives an empty string.
  ParadoxTable t(OpenTableFile(dir, file), "T", 936);
  if (!t.First()) return {};
  return t.Text(0) + "|" + std::to_string(t.Integer(1)) + "|" + t.Text(2);
}

std::string PxlibFirstRow(const std::string& path) {
  pxdoc_t* doc = PX_new();
  std::string out;
  if (PX_open_file(doc, path.c_str()) == 0) {
    std::vector<char> rec(static_cast<size_t>(PX_get_recordsize(doc)));
    // Only the first field is decoded here, from the start of the record, while OursFirstRow
    // decodes three.
    if (PX_get_record(doc, 0, rec.data())) {
      char* s = nullptr;
      if (PX_get_data_alpha(doc, rec.data(), 20, &s) > 0) {
        out = s;
        // pxlib allocated the string with the document's own allocator, so it goes back through
        // that and must be copied into out first.
        doc->free(doc, s);
      }
    }
    PX_close(doc);
  }
  // The document is deleted even when the open failed; PX_close runs only after a successful one.
  PX_delete(doc);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir =
      argc > 1 ? argv[1] : (std::filesystem::temp_directory_path() / "autoreg-bench-db").string();
  std::filesystem::create_directories(dir);
  const size_t big = 1000000;
  std::printf("writing tables with pxlib in %s ...\n", dir.c_str());
  fixtures::WriteTable(dir + "/one.DB", StatusLike(), 1, Generated);
  // The big table is kept between runs and rewritten only when missing or under 122,000,000 bytes,
  // as a broken-off write may leave it. Existence is tested first because file_size throws for a
  // missing file.
  if (!std::filesystem::exists(dir + "/million.DB") ||
      std::filesystem::file_size(dir + "/million.DB") < big * 122)
    fixtures::WriteTable(dir + "/million.DB", StatusLike(), big, Generated);
  std::printf("one.DB %ju bytes, million.DB %ju bytes\n",
              static_cast<uintmax_t>(std::filesystem::file_size(dir + "/one.DB")),
              static_cast<uintmax_t>(std::filesystem::file_size(dir + "/million.DB")));

  PX_boot();
  std::printf("first rows: ours \"%s\" / \"%s\", pxlib \"%s\"\n",
              OursFirstRow(dir, "one.DB").c_str(), OursFirstRow(dir, "million.DB").c_str(),
              PxlibFirstRow(dir + "/million.DB").c_str());
  // With an odd count the median is a real middle sample, here index 100 of 201.
  const int runs = 201;
  // Warm the page cache for both files first, so that both are timed alike.
  OursFirstRow(dir, "one.DB");
  OursFirstRow(dir, "million.DB");
  const double one = MedianMicros(runs, [&] { OursFirstRow(dir, "one.DB"); });
  const double million = MedianMicros(runs, [&] { OursFirstRow(dir, "million.DB"); });
  const double pxOne = MedianMicros(runs, [&] { PxlibFirstRow(dir + "/one.DB"); });
  const double pxMillion = MedianMicros(runs, [&] { PxlibFirstRow(dir + "/million.DB"); });
  // Above 1 the big table is slower: 30 us against 36 us would print 1.20.
  std::printf("ours:  1 row %.1f us, 1,000,000 rows %.1f us, ratio %.2f (goal < 1.5)\n", one,
              million, million / one);
  std::printf("pxlib: 1 row %.1f us, 1,000,000 rows %.1f us, ratio %.2f\n", pxOne, pxMillion,
              pxMillion / pxOne);
  std::printf("first row of the 1,000,000-row table: ours %.1f us, pxlib %.1f us\n", million,
              pxMillion);
  return 0;
}
