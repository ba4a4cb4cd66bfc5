// Test data for transfers: bytes in which a lost, repeated or reordered piece, or a line-end
// conversion, shows (every byte value, no pattern a buffer size would line up with).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace autoreg::test {

inline std::string Payload(size_t size) {
  std::string s(size, '\0');
  uint32_t x = 2463534242u;  // xorshift32
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

}  // namespace autoreg::test
