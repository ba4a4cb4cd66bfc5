#include "ftp/ftp_options.h"

#include "common/errors.h"
#include "common/text.h"
#include "ftp/texts.h"
#include "net/tls.h"

namespace autoreg {

FtpMode ParseFtpMode(std::string_view text) {
  const std::string value = TrimBlanks(text);
  if (value.empty() || EqualsIgnoringAsciiCase(value, "active")) return FtpMode::Active;
  if (EqualsIgnoringAsciiCase(value, "passive")) return FtpMode::Passive;
  if (EqualsIgnoringAsciiCase(value, "auto")) return FtpMode::Auto;
  throw Exception(ftp_texts::BadMode(value));
}

bool ParseFtpTls(std::string_view text) {
  const std::string value = TrimBlanks(text);
  if (value.empty() || EqualsIgnoringAsciiCase(value, "off")) return false;
  if (EqualsIgnoringAsciiCase(value, "explicit")) return true;
  throw Exception(ftp_texts::BadTls(value));
}

std::string ParseFtpFingerprint(std::string_view text, bool tls) {
  const std::string value = TrimBlanks(text);
  if (value.empty()) return "";
  const std::string normal = net::NormalizeFingerprint(value);
  if (normal.empty()) throw Exception(ftp_texts::BadFingerprint(value));
  // Tested after the form, so a malformed fingerprint is reported as malformed even with TLS off.
  if (!tls) throw Exception(ftp_texts::kFingerprintWithoutTls);
  return normal;
}

}  // namespace autoreg
