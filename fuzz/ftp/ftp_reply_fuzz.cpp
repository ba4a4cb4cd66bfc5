// Fuzzes the reply parser and the name-list splitter with whatever a server might send, and
// hands every reply parsed to the two readers of reply texts: the port of a 227 reply and the
// size a 150 reply announces. The first byte picks the size of the reads the bytes arrive in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/errors.h"
#include "net/ftp_client.h"
#include "net/ftp_reply.h"
#include "net/name_list.h"
#include "tests/support/memory_stream.h"

using autoreg::net::FtpReply;
using autoreg::net::ReplyReader;
using autoreg::test::MemoryStream;

namespace {

// Whatever a reply's text holds, a port is taken only as a non-zero number and a size only
// as a number the text states right before " byte" (in any case, leading zeros aside).
void ReadReplyText(const FtpReply& reply) {
  // A reply that names no port is a data connection that cannot be made, and nothing else.
  using autoreg::net::NetFailure;
  using autoreg::net::NetFailureKind;
  try {
    if (autoreg::net::PassivePort(reply) == 0) abort();
  } catch (const NetFailure& e) {
    if (e.Kind() != NetFailureKind::DataConnection) abort();
  }
  try {
    if (autoreg::net::ExtendedPassivePort(reply) == 0) abort();
  } catch (const NetFailure& e) {
    if (e.Kind() != NetFailureKind::DataConnection) abort();
  }
  const long long size = autoreg::net::AnnouncedSize(reply);
  if (size < -1) abort();
  if (size >= 0) {
    std::string text = reply.Text();
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (text.find(std::to_string(size) + " byte") == std::string::npos) abort();
  }
}

}  // namespace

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
      ReadReplyText(reply);
    }
  } catch (const autoreg::Exception&) {
  }

  for (const std::string& line : autoreg::net::SplitNameList(input))
    if (line.find_first_of("\r\n") != std::string::npos) abort();
  return 0;
}
