/*
 * Leaves the masking to ReplaceAll, including the empty-secret case the header promises.
 */
#include "app/Secret.h"

#include "common/text.h"

namespace autoreg {

std::string MaskSecret(const std::string& text, const std::string& secret) {
  return ReplaceAll(text, secret, kSecretMask);
}

}  // namespace autoreg
