// The fingerprint forms the settings accept and the one the user is shown; and, in a build
// without TLS, that using it fails with a message saying so.
#include <gtest/gtest.h>

#include <string>

#include "net/texts.h"
#include "net/tls.h"

namespace autoreg::net {
namespace {

const std::string kHex = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kShown =
    "01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:CD:EF:01:23:45:67:89:AB:"
    "CD:EF";

TEST(TlsFingerprintTest, NormalizeAcceptsTheUsualFormsOnly) {
  struct Case {
    std::string text;
    std::string expected;
  };
  std::string upper = kHex;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string lowerColons = kShown;
  for (char& c : lowerColons) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const Case cases[] = {
      {kHex, kHex},
      {upper, kHex},
      {kShown, kHex},
      {lowerColons, kHex},
      {"  " + kShown + "\r\n", kHex},  // as pasted into the settings file
      {"", ""},
      {kHex.substr(0, 63), ""},                            // one digit short
      {kHex + "0", ""},                                    // one digit more
      {kHex.substr(0, 40), ""},                            // a SHA-1 fingerprint
      {kHex.substr(0, 63) + "g", ""},                      // not hex
      {kShown.substr(0, 2) + "-" + kShown.substr(3), ""},  // another separator
      {":" + kShown.substr(0, kShown.size() - 1), ""},     // colons in the wrong places
      {kShown.substr(0, 5) + kShown.substr(6) + ":", ""},  // one colon missing
      {kHex.substr(0, 32) + " " + kHex.substr(32), ""},    // a blank inside
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeFingerprint(c.text), c.expected) << c.text;
}

TEST(TlsFingerprintTest, DisplayShowsUpperCasePairs) {
  std::string digest;
  for (size_t i = 0; i < kHex.size(); i += 2)
    digest += static_cast<char>(std::stoi(kHex.substr(i, 2), nullptr, 16));
  EXPECT_EQ(DisplayFingerprint(digest), kShown);
  EXPECT_EQ(DisplayFingerprint(kHex), kShown);
  EXPECT_EQ(DisplayFingerprint(kShown), kShown);
  EXPECT_EQ(DisplayFingerprint(""), "");
  EXPECT_EQ(DisplayFingerprint("not a fingerprint"), "");
}

// Revocation without a pin: a revocation server that cannot be reached, or a certificate that
// names none, passes (soft-fail); a certificate found revoked fails on its own account, also
// when the policy names another fault; other faults are the policy's to name.
TEST(TlsChainVerdict, RevocationSoftFailsButARevokedCertificateFails) {
  constexpr uint32_t kUnknown = kTrustRevocationStatusUnknown | kTrustIsOfflineRevocation;
  constexpr uint32_t kUntrustedRoot = 0x00000020;  // CERT_TRUST_IS_UNTRUSTED_ROOT
  constexpr uint32_t kCertEUntrustedRoot = 0x800B0109;
  constexpr uint32_t kCertECnNoMatch = 0x800B010F;
  const struct {
    const char* what;
    uint32_t chain, policy;
    ChainVerdict verdict;
  } cases[] = {
      {"all well", 0, 0, ChainVerdict::Trusted},
      {"revocation unknown, policy passes", kUnknown, 0, ChainVerdict::Trusted},
      {"revocation server offline", kUnknown, kCryptRevocationOffline, ChainVerdict::Trusted},
      {"no revocation check", kTrustRevocationStatusUnknown, kCryptNoRevocationCheck,
       ChainVerdict::Trusted},
      {"revocation could not be checked", kUnknown, kCertRevocationFailure, ChainVerdict::Trusted},
      {"revoked in the chain", kTrustIsRevoked, 0, ChainVerdict::Revoked},
      {"revoked by the policy", 0, kCryptRevoked, ChainVerdict::Revoked},
      {"revoked and the name wrong", kTrustIsRevoked, kCertECnNoMatch, ChainVerdict::Revoked},
      {"revocation unknown, name wrong", kUnknown, kCertECnNoMatch, ChainVerdict::Untrusted},
      {"untrusted root", kUntrustedRoot, kCertEUntrustedRoot, ChainVerdict::Untrusted},
  };
  for (const auto& c : cases) EXPECT_EQ(JudgeChain(c.chain, c.policy), c.verdict) << c.what;
}

#ifndef _WIN32
TEST(TlsFingerprintTest, BuildWithoutTlsSaysSo) {
  EXPECT_FALSE(TlsAvailable());
  try {
    TlsContext context("ftp.example", kHex);
    ADD_FAILURE() << "a context was made";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), net_texts::kNoTls);
  }
}
#endif

}  // namespace
}  // namespace autoreg::net
