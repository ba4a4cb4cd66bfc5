// FTP replies (RFC 959, 4.2): one line "123 text", or several lines from "123-text" up to
// the first line that starts with the same code and a space. Lines between may carry the
// code, carry none, be the bare code, or start with a space and a number; none of those ends
// the reply.
#pragma once

#include <string>
#include <vector>

#include "net/byte_stream.h"

namespace autoreg::net {

struct FtpReply {
  int code = 0;
  std::vector<std::string> lines;  // as received (server's code page), without line ends

  // The reply's text: each line without the code and the character after it, each
  // followed by CR LF. Still in the server's code page.
  std::string Text() const;
};

// Reads replies one after another from a stream, keeping what arrives after a reply for the
// next one. Raises Exception when the stream ends inside a reply, when a first line is not a
// reply, or when a reply grows beyond reason. What one reply may hold is bounded in bytes and
// in lines (an empty line costs a string of its own), so a server cannot make a reply take
// more than a few hundred KiB of memory.
class ReplyReader {
 public:
  explicit ReplyReader(ByteStream& stream) : stream_(stream) {}

  FtpReply Next();
  // True when bytes of a next reply have already arrived.
  bool HasBuffered() const { return pos_ < buffer_.size(); }

  static constexpr size_t kMaxLine = 64 * 1024;
  static constexpr size_t kMaxReply = 256 * 1024;
  // A server's longest honest replies (FEAT, HELP, a banner) run to a few dozen lines.
  static constexpr size_t kMaxReplyLines = 1000;

 private:
  std::string ReadLine(bool first);

  ByteStream& stream_;
  std::string buffer_;
  size_t pos_ = 0;
};

}  // namespace autoreg::net
