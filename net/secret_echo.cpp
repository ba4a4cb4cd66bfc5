#include "net/secret_echo.h"

#include <vector>

namespace autoreg::net {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A byte that may be part of a word: an ASCII letter or digit, or any byte of a multi-byte
// character (which in GBK may be followed by an ASCII letter as its second byte).
bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x80 || IsDigit(c) || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// The length of the code and separator a line starts with ("530-", "530 "), or 0.
size_t CodePrefix(const std::string& line, int code) {
  if (line.size() < 4 || !IsDigit(line[0]) || !IsDigit(line[1]) || !IsDigit(line[2])) return 0;
  const int c = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
  return c == code && (line[3] == ' ' || line[3] == '-') ? 4 : 0;
}

// Whether the occurrence of secret at pos in text counts: always when the secret is long,
// else only when it does not run on into a word on either side.
bool Counts(const std::string& text, size_t pos, const std::string& secret) {
  if (secret.size() >= kSecretAnywhere) return true;
  const size_t end = pos + secret.size();
  const bool apartBefore = pos == 0 || !IsWordByte(text[pos - 1]) || !IsWordByte(secret.front());
  const bool apartAfter =
      end == text.size() || !IsWordByte(text[end]) || !IsWordByte(secret.back());
  return apartBefore && apartAfter;
}

// The lines' texts joined into one, with where each begins: an echo split over lines is one
// run of bytes in it. trimBlanks: a continuation's leading blanks are taken as layout.
struct Joined {
  std::string text;
  std::vector<size_t> starts;
};

Joined Join(const FtpReply& reply, bool trimBlanks) {
  Joined joined;
  for (const std::string& line : reply.lines) {
    size_t from = CodePrefix(line, reply.code);
    if (trimBlanks)
      while (from < line.size() && (line[from] == ' ' || line[from] == '\t')) ++from;
    joined.starts.push_back(joined.text.size());
    joined.text.append(line, from, std::string::npos);
  }
  return joined;
}

// Marks the lines an occurrence in joined covers.
void MarkSpans(const Joined& joined, const std::string& secret, std::vector<bool>& marked) {
  const size_t n = joined.starts.size();
  for (size_t at = joined.text.find(secret); at != std::string::npos;
       at = joined.text.find(secret, at + 1)) {
    if (!Counts(joined.text, at, secret)) continue;
    const size_t end = at + secret.size();
    for (size_t i = 0; i < n; ++i) {
      const size_t begin = joined.starts[i];
      const size_t stop = i + 1 < n ? joined.starts[i + 1] : joined.text.size();
      if (begin < end && at < stop) marked[i] = true;
    }
  }
}

}  // namespace

size_t WithholdSecret(FtpReply& reply, const std::vector<std::string>& forms,
                      const WithheldNote& note) {
  std::vector<bool> marked(reply.lines.size(), false);
  for (const std::string& secret : forms) {
    if (secret.empty()) continue;
    for (size_t i = 0; i < reply.lines.size(); ++i) {
      const std::string& line = reply.lines[i];
      for (size_t at = line.find(secret); at != std::string::npos && !marked[i];
           at = line.find(secret, at + 1))
        marked[i] = Counts(line, at, secret);
    }
    if (reply.lines.size() > 1) {
      MarkSpans(Join(reply, false), secret, marked);
      MarkSpans(Join(reply, true), secret, marked);
    }
  }
  // The lines that stay decide the encoding: a UTF-8 reply keeps reading as UTF-8.
  std::string kept;
  for (size_t i = 0; i < reply.lines.size(); ++i)
    if (!marked[i]) kept += reply.lines[i];
  const std::string& text = note.readsAsUtf8(kept) ? note.utf8 : note.codePage;
  size_t withheld = 0;
  for (size_t i = 0; i < reply.lines.size(); ++i) {
    if (!marked[i]) continue;
    std::string& line = reply.lines[i];
    line = line.substr(0, CodePrefix(line, reply.code)) + text;
    ++withheld;
  }
  return withheld;
}

}  // namespace autoreg::net
