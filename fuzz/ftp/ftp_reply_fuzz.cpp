// Fuzzes the reply parser and the name-list splitter with whatever a server might send. The
// first byte picks the size of the reads the bytes arrive in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/errors.h"
#include "net/ftp_reply.h"
#include "net/name_list.h"

using autoreg::net::FtpReply;
using autoreg::net::MemoryStream;
using autoreg::net::ReplyReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 17 + 1;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::vector<std::string> chunks;
  for (size_t i = 0; i < input.size(); i += piece) chunks.push_back(input.substr(i, piece));

  MemoryStream stream(chunks);
  ReplyReader reader(stream);
  size_t consumed = 0;
  try {
    for (;;) {
      const FtpReply reply = reader.Next();
      if (reply.code < 100 || reply.code > 599 || reply.lines.empty()) abort();
      const std::string text = reply.Text();
      if (text.size() < 2 * reply.lines.size()) abort();
      for (const std::string& line : reply.lines) {
        if (line.find('\n') != std::string::npos) abort();
        consumed += line.size() + 1;
      }
      if (consumed > input.size()) abort();
    }
  } catch (const autoreg::Exception&) {
  }

  for (const std::string& line : autoreg::net::SplitNameList(input))
    if (line.find_first_of("\r\n") != std::string::npos) abort();
  return 0;
}
