// Some servers repeat what they were sent, the password too ("530 Login incorrect: s3cret").
// Such a line never leaves the session: before anything reads a reply (the record, a box, the
// parsers), each line that holds the password is replaced by a note that it was withheld.
// The check is made on the bytes as they came, before control characters are dropped or the
// text decoded, and across the lines of one reply, so that an echo the server split over two
// lines is caught as well.
#pragma once

#include <cstddef>
#include <string>

#include "net/ftp_reply.h"

namespace autoreg::net {

// A password this long is withheld wherever it appears. A shorter one only where it stands
// apart from letters and digits: the password "a" is no reason to withhold "220 ready".
inline constexpr size_t kSecretAnywhere = 4;

// Replaces each line of reply that holds secret (its bytes as sent) with note (in the same
// code page), keeping the reply code that starts the line; returns how many were replaced.
// An empty secret changes nothing.
size_t WithholdSecret(FtpReply& reply, const std::string& secret, const std::string& note);

}  // namespace autoreg::net
