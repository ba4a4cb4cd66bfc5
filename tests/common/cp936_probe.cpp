// Prints this build's decoding of code page 936 on the sequences of cp936_probe.h:
//   cp936_probe table   the digest table, as tests/common/cp936_windows.inc holds it
//   cp936_probe list    every sequence and its UTF-8 decoding, for diffing two builds
// make_cp936_table.sh runs the Windows build of it under Wine to make cp936_windows.inc.
#include "cp936_probe.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

using namespace autoreg::cp936probe;

int main(int argc, char** argv) {
  const bool table = argc == 2 && std::strcmp(argv[1], "table") == 0;
  const bool list = argc == 2 && std::strcmp(argv[1], "list") == 0;
  if (!table && !list) {
    std::fprintf(stderr, "usage: cp936_probe table|list\n");
    return 2;
  }
  if (table) {
    std::printf(
        "// Made by tests/common/make_cp936_table.sh from Windows' MultiByteToWideChar(936)\n"
        "// (under Wine); the Windows build of common_test checks it against the same call.\n");
  }
  for (unsigned b = 0; b < 256; ++b) {
    if (table) {
      std::printf("0x%016" PRIx64 "ULL,%s", RowDigest(b), b % 4 == 3 ? "\n" : " ");
    } else {
      ForEachSequence(b, [](const std::string& seq) {
        std::printf("%s %s\n", Hex(seq).c_str(), Hex(autoreg::CodePageToUtf8(936, seq)).c_str());
      });
    }
  }
  return 0;
}
