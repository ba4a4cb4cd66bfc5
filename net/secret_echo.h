// Some servers repeat what they were sent, the password too ("530 Login incorrect: s3cret").
// Such a line never leaves the session: before anything reads a reply (the record, a box, the
// parsers), each line that holds the password is replaced by a note that it was withheld.
// The check is made on the bytes as they came, before control characters are dropped or the
// text decoded, and across the lines of one reply, so that an echo the server split over two
// lines is caught as well.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "net/ftp_reply.h"

namespace autoreg::net {

// A password this long is withheld wherever it appears. A shorter one only where it stands
// apart from letters and digits: the password "a" is no reason to withhold "220 ready".
inline constexpr size_t kSecretAnywhere = 4;

// The note that replaces a withheld line, in each encoding a reply may be in.
struct WithheldNote {
  std::string utf8;
  std::string codePage;                           // the wire's code page
  bool (*readsAsUtf8)(const std::string& bytes);  // how the reply's text will be decoded
};

// Replaces each line of reply that holds any of forms (the secret's bytes as sent, and as the
// server may have turned them: the same text in UTF-8) with the note, keeping the reply code
// that starts the line; returns how many were replaced. The note is in the encoding the rest
// of the reply reads in, so that the reply is decoded as it would have been. Empty forms
// change nothing.
size_t WithholdSecret(FtpReply& reply, const std::vector<std::string>& forms,
                      const WithheldNote& note);

}  // namespace autoreg::net
