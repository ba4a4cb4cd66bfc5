#include "net/ftp_reply.h"

#include "net/failure.h"
#include "net/texts.h"

namespace autoreg::net {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The reply code a line starts with, or -1; `sep` gets the character after it (0 at the end).
int LeadingCode(const std::string& line, char* sep) {
  if (line.size() < 3 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return -1;
  *sep = line.size() > 3 ? line[3] : '\0';
  return (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
}

// The only place where the code parsed from the wire is judged: FTP codes run 100 to 599.
bool IsReplyStart(const std::string& line, int* code, bool* multiLine) {
  char sep = 0;
  const int c = LeadingCode(line, &sep);
  if (c < 100 || c > 599) return false;
  if (sep != ' ' && sep != '-' && sep != '\0') return false;
  *code = c;
  *multiLine = sep == '-';
  return true;
}

}  // namespace

std::string FtpReply::Text() const {
  std::string text;
  for (const std::string& line : lines) {
    char sep = 0;
    const bool carriesCode =
        LeadingCode(line, &sep) == code && (sep == ' ' || sep == '-' || sep == '\0');
    text += carriesCode ? line.substr(line.size() > 3 ? 4 : 3) : line;
    text += "\r\n";
  }
  return text;
}

std::string ReplyReader::ReadLine(bool first) {
  std::string line;
  for (;;) {
    const size_t lf = buffer_.find('\n', pos_);
    const size_t end = lf == std::string::npos ? buffer_.size() : lf;
    line.append(buffer_, pos_, end - pos_);
    pos_ = end;
    if (line.size() > kMaxLine)
      throw NetFailure(NetFailureKind::Protocol, net_texts::kReplyLineTooLong);
    if (lf != std::string::npos) {
      ++pos_;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    // Compact once everything buffered is used, so the buffer never grows past a read.
    buffer_.clear();
    pos_ = 0;
    buffer_.resize(16 * 1024);
    const size_t n = stream_.Read(&buffer_[0], buffer_.size());
    buffer_.resize(n);
    if (n == 0) {
      // As a reset: a server that is full or restarting closes at once, and may not later.
      throw NetFailure(NetFailureKind::PeerGone, first && line.empty()
                                                     ? net_texts::kPeerClosed
                                                     : net_texts::kPeerClosedInReply);
    }
  }
}

FtpReply ReplyReader::Next() {
  FtpReply reply;
  const std::string first = ReadLine(true);
  bool multiLine = false;
  if (!IsReplyStart(first, &reply.code, &multiLine))
    throw NetFailure(NetFailureKind::Protocol, net_texts::kNotAReply);
  reply.lines.push_back(first);
  size_t total = first.size();
  while (multiLine) {
    std::string line = ReadLine(false);
    total += line.size() + 2;
    if (total > kMaxReply || reply.lines.size() >= kMaxReplyLines)
      throw NetFailure(NetFailureKind::Protocol, net_texts::kReplyTooLong);
    // Only the code followed by a space ends it: a bare code inside the block is text.
    char sep = 0;
    const bool last = LeadingCode(line, &sep) == reply.code && sep == ' ';
    reply.lines.push_back(std::move(line));
    if (last) break;
  }
  return reply;
}

}  // namespace autoreg::net
