// The byte sequences on which the native and the Windows decoding of code page 936 are compared,
// and a digest per first byte so that Windows' answers fit in a small checked-in table.
#pragma once

#include <cstdint>
#include <string>

#include "common/codepage.h"

namespace autoreg::cp936probe {

// Row B: the byte B alone (a lone lead byte at the end, 0x80, 0xFF, ...), then B followed by every
// byte T and an 'A' (every pair, and what an invalid trail does to the ASCII after it).
template <typename Visit>
void ForEachSequence(unsigned b, Visit visit) {
  visit(std::string(1, static_cast<char>(b)));
  for (unsigned t = 0; t < 256; ++t) {
    visit(std::string{static_cast<char>(b), static_cast<char>(t), 'A'});
  }
}

inline std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : bytes) {
    s += kDigits[c >> 4];
    s += kDigits[c & 15];
  }
  return s;
}

// FNV-1a over each sequence's UTF-8 decoding, each preceded by its length.
inline uint64_t RowDigest(unsigned b) {
  uint64_t h = 1469598103934665603ULL;
  auto mix = [&h](unsigned char c) {
    h ^= c;
    h *= 1099511628211ULL;
  };
  ForEachSequence(b, [&](const std::string& seq) {
    const std::string utf8 = CodePageToUtf8(936, seq);
    mix(static_cast<unsigned char>(utf8.size()));
    for (unsigned char c : utf8) mix(c);
  });
  return h;
}

}  // namespace autoreg::cp936probe
