// Code page 936 decodes the same in every build: each build's decoding of every lead byte with
// every trail byte (and lone lead bytes, 0x80, 0xFF, invalid trails before ASCII) is checked
// against the digests of Windows' own decoding in cp936_windows.inc. In the Windows build this
// checks the table against MultiByteToWideChar; in the native build, our decoder against Windows.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "cp936_probe.h"

namespace autoreg {
namespace {

constexpr uint64_t kWindowsRows[256] = {
#include "cp936_windows.inc"
};

TEST(CodePage936, DecodesEveryByteSequenceAsWindowsDoes) {
  for (unsigned b = 0; b < 256; ++b) {
    EXPECT_EQ(cp936probe::RowDigest(b), kWindowsRows[b])
        << "sequences starting with byte 0x" << std::hex << b
        << " decode unlike Windows; diff `cp936_probe list` of both builds";
  }
}

}  // namespace
}  // namespace autoreg
