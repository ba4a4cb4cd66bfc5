// The parts of the TLS layer that are the same with or without a TLS implementation.
#include <string>

#include "common/text.h"
#include "net/tls.h"

namespace autoreg::net {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string NormalizeFingerprint(const std::string& text) {
  const std::string t = Trim(text);
  // Either 64 digits in a row, or 32 pairs with one colon between each two: a colon
  // anywhere else (or a stray one) means the text is not what it claims to be.
  std::string hex;
  if (t.size() == 64) {
    hex = t;
  } else if (t.size() == 32 * 3 - 1) {
    for (size_t i = 0; i < t.size(); ++i) {
      if (i % 3 == 2) {
        if (t[i] != ':') return {};
      } else {
        hex += t[i];
      }
    }
  } else {
    return {};
  }
  for (char c : hex)
    if (HexValue(c) < 0) return {};
  return AsciiLower(hex);
}

std::string DisplayFingerprint(const std::string& digestOrHex) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string bytes;
  if (digestOrHex.size() == 32) {
    bytes = digestOrHex;
  } else {
    const std::string hex = NormalizeFingerprint(digestOrHex);
    if (hex.empty()) return {};
    for (size_t i = 0; i < hex.size(); i += 2)
      bytes += static_cast<char>(HexValue(hex[i]) * 16 + HexValue(hex[i + 1]));
  }
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (i) out += ':';
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

bool IsRevocationUnknown(uint32_t policyError) {
  return policyError == kCryptRevocationOffline || policyError == kCryptNoRevocationCheck ||
         policyError == kCertRevocationFailure;
}

ChainVerdict JudgeChain(uint32_t chainErrors, uint32_t policyError) {
  if ((chainErrors & kTrustIsRevoked) || policyError == kCryptRevoked) return ChainVerdict::Revoked;
  // Nothing known about revocation: a pass, whatever the chain's status says about it.
  if (policyError == 0 || IsRevocationUnknown(policyError)) return ChainVerdict::Trusted;
  return ChainVerdict::Untrusted;
}

}  // namespace autoreg::net
