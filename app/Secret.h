// The FTP password never reaches the screen: every text the tool shows passes through here
// first, whatever the settings file or the server put into it.
#pragma once

#include <string>

namespace autoreg {

inline constexpr const char* kSecretMask = "******";

// text with every occurrence of secret replaced by kSecretMask; text as it is when secret is
// empty.
std::string MaskSecret(const std::string& text, const std::string& secret);

}  // namespace autoreg
