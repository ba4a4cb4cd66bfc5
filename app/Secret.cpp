#include "app/Secret.h"

namespace autoreg {

std::string MaskSecret(const std::string& text, const std::string& secret) {
  if (secret.empty()) return text;
  std::string out;
  size_t from = 0;
  for (size_t at; (at = text.find(secret, from)) != std::string::npos; from = at + secret.size())
    out.append(text, from, at - from).append(kSecretMask);
  return out.append(text, from, std::string::npos);
}

}  // namespace autoreg
