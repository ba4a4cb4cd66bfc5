/*
 * Checks, mostly from tables of literal server bytes and expected results, how FTP replies are
 * read and how facts are drawn from them. Reader tests feed bytes through a MemoryStream into a
 * ReplyReader and call Next until the listed replies, and where given a failure, have come out.
 * The port and size tests first turn text into an FtpReply with Reply, then hand it to the
 * function under test. Address formatting and name list splitting need no stream and are called
 * directly. Failures are compared by their exact message, so changing the wording in the code
 * under test breaks these tables.
 */
#include "net/ftp_reply.h"

#include <gtest/gtest.h>

#include "common/errors.h"
#include "net/ftp_client.h"
#include "net/name_list.h"
#include "tests/support/failure_text.h"
#include "tests/support/memory_stream.h"

namespace autoreg::net {
namespace {

using test::MemoryStream;

// One parsed reply. The text has the code and its separator removed from lines that carry them,
// and each line ends in CRLF even if the input used a bare LF.
struct Expected {
  int code;
  std::string text;
};

struct ReplyCase {
  const char* name;
  std::string input;
  std::vector<Expected> replies;
  // An empty value also means that Next is not called again. "one line" and "closed after a whole
  // reply" both stop at a reply boundary, but only the second asks for another reply and so
  // expects the closed message.
  std::string error;  // the failure after the replies; empty when the input ends cleanly
};

// A multi-line reply ends only at its own code followed by a space. Just one prefix is stripped,
// so "226-226 inside" gives "226 inside", while "213 another code" inside a 226 reply stays whole.
// The bare "226" inside gives an empty line and reading goes on, hence two empty lines after
// "Transfer" in that case; as a first line, a bare "200" is a complete reply.
const ReplyCase kReplyCases[] = {
    {"one line", "220 Service ready\r\n", {{220, "Service ready\r\n"}}, ""},
    {"bare LF line ends", "220 ready\n331 pw\n", {{220, "ready\r\n"}, {331, "pw\r\n"}}, ""},
    {"inner lines carry the code",
     "211-Features:\r\n211-MDTM\r\n211 End\r\n",
     {{211, "Features:\r\nMDTM\r\nEnd\r\n"}},
     ""},
    {"inner lines carry no code",
     "230-Welcome\r\nto our server\r\n230 Logged in.\r\n",
     {{230, "Welcome\r\nto our server\r\nLogged in.\r\n"}},
     ""},
    {"space and a code-like number do not end the reply",
     "150-Opening\r\n 150 still inside\r\n150 Go\r\n",
     {{150, "Opening\r\n 150 still inside\r\nGo\r\n"}},
     ""},
    {"another code does not end the reply",
     "226-Stats\r\n213 another code\r\n226-226 inside\r\n226 ok\r\n",
     {{226, "Stats\r\n213 another code\r\n226 inside\r\nok\r\n"}},
     ""},
    {"last line with empty text", "226-Transfer\r\n226 \r\n", {{226, "Transfer\r\n\r\n"}}, ""},
    {"the bare code does not end the reply",
     "226-Transfer\r\n226\r\n226 \r\n",
     {{226, "Transfer\r\n\r\n\r\n"}},
     ""},
    {"closed after the bare code", "226-Transfer\r\n226\r\n", {}, "服务器关闭了连接，应答不完整。"},
    {"one line only the code", "200\r\n", {{200, "\r\n"}}, ""},
    {"multi-line 1xx then multi-line 226",
     "150-Here\r\n150-it comes\r\n150 now\r\n226-Done\r\n226 bye\r\n",
     {{150, "Here\r\nit comes\r\nnow\r\n"}, {226, "Done\r\nbye\r\n"}},
     ""},
    {"server code page bytes pass unchanged",
     "530 \xB5\xC7\xC2\xBC\xCA\xA7\xB0\xDC\r\n",
     {{530, "\xB5\xC7\xC2\xBC\xCA\xA7\xB0\xDC\r\n"}},
     ""},
    {"nothing before the close", "", {}, "服务器关闭了连接。"},
    {"closed inside a multi-line reply", "220-Hello\r\n", {}, "服务器关闭了连接，应答不完整。"},
    {"closed inside a line", "220 Hel", {}, "服务器关闭了连接，应答不完整。"},
    {"closed after a whole reply", "220 ok\r\n", {{220, "ok\r\n"}}, "服务器关闭了连接。"},
    {"not a reply", "hello\r\n", {}, "服务器的应答无法识别。"},
    {"code below 100", "099 x\r\n", {}, "服务器的应答无法识别。"},
    {"four digits", "2200 x\r\n", {}, "服务器的应答无法识别。"},
    {"line too long",
     "220 " + std::string(ReplyReader::kMaxLine, 'a') + "\r\n",
     {},
     "服务器的应答行过长。"},
};

// Splits the input into pieces of `size` bytes (0: one piece), as separate reads deliver it.
std::vector<std::string> Pieces(const std::string& s, size_t size) {
  // Size 0 must leave here, since the loop below would never advance. Empty input becomes one
  // empty piece here but no pieces at all for other sizes; the same failure is expected either
  // way.
  if (size == 0) return {s};
  std::vector<std::string> out;
  // substr shortens the last piece: 8 bytes in pieces of 3 give 3, 3 and 2.
  for (size_t i = 0; i < s.size(); i += size) out.push_back(s.substr(i, size));
  return out;
}

TEST(ReplyReader, ParsesRepliesHoweverTheBytesArrive) {
  for (const ReplyCase& c : kReplyCases) {
    // Size 1 separates CR from LF and cuts every code apart; the other sizes move the cuts to
    // different places, and 0 delivers all at once.
    for (size_t piece : {0, 1, 2, 3, 7}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      MemoryStream stream(Pieces(c.input, piece));
      ReplyReader reader(stream);
      // One reader serves all replies of a case, because bytes it has read beyond one reply belong
      // to the next.
      for (const Expected& e : c.replies) {
        const FtpReply r = reader.Next();
        EXPECT_EQ(r.code, e.code);
        EXPECT_EQ(r.Text(), e.text);
      }
      if (c.error.empty()) {
        EXPECT_FALSE(reader.HasBuffered());
      } else {
        // This call comes after the listed replies, so it also proves that the failure does not
        // swallow complete replies before it.
        EXPECT_EQ(test::FailureText([&] { reader.Next(); }), c.error);
      }
    }
  }
}

TEST(ReplyReader, KeepsTheNextReplyThatCameInTheSameRead) {
  MemoryStream stream({"150 Opening\r\n226 Done\r\n"});
  ReplyReader reader(stream);
  EXPECT_EQ(reader.Next().code, 150);
  EXPECT_TRUE(reader.HasBuffered());
  EXPECT_EQ(reader.Next().code, 226);
  EXPECT_FALSE(reader.HasBuffered());
}

TEST(ReplyReader, RefusesAReplyOfEndlessLines) {
  // The reply never gets its final "220 " line. Expecting the too-long message rather than the
  // incomplete one shows that the size limit stops the reader before the end of input does.
  std::string input = "220-start\r\n";
  while (input.size() <= ReplyReader::kMaxReply) input += "220-more and more text\r\n";
  MemoryStream stream({input});
  ReplyReader reader(stream);
  EXPECT_EQ(test::FailureText([&] { reader.Next(); }), "服务器的应答过长。");
}

// Short lines cost a string each: a reply of empty lines is bounded by their number too.
TEST(ReplyReader, RefusesAReplyOfEndlessEmptyLines) {
  std::string input = "220-start\r\n";
  for (size_t i = 0; i < ReplyReader::kMaxReplyLines; ++i) input += "\r\n";
  // With its first and last lines the reply has kMaxReplyLines + 2 lines. It is properly ended, so
  // only a limit can refuse it.
  MemoryStream stream({input + "220 end\r\n"});
  ReplyReader reader(stream);
  EXPECT_EQ(test::FailureText([&] { reader.Next(); }), "服务器的应答过长。");
}

// One reply from its text, as the reader gives it.
FtpReply Reply(const std::string& text) {
  // Stream and reader end with this call while the caller goes on using the reply. A text the
  // reader refuses throws from here, outside the FailureText of the calling tests.
  MemoryStream stream({text});
  return ReplyReader(stream).Next();
}

// The port is the fifth number times 256 plus the sixth: 4,1 gives 1025. Parentheses are optional,
// but a number above 255, a four-digit number, port 0 or another separator is refused. The failure
// quotes the reply without its code and final line end.
TEST(PassivePort, TakesThePortOfWellFormedRepliesAndRefusesTheRest) {
  const std::string kBad = "服务器的被动模式（PASV）应答无法识别：";
  const struct {
    std::string reply;
    std::string result;  // the port, or the failure text
  } cases[] = {
      {"227 Entering Passive Mode (127,0,0,1,4,1).\r\n", "1025"},
      {"227 Entering Passive Mode 10,9,8,7,255,255\r\n", "65535"},
      {"227 =192,0,2,1,0,21\r\n", "21"},
      {"227-Passive\r\n227 (1,2,3,4,0,80)\r\n", "80"},
      {"227 Entering Passive Mode.\r\n", kBad + "Entering Passive Mode."},
      {"227 (127,0,0,1,4)\r\n", kBad + "(127,0,0,1,4)"},
      {"227 (127,0,0,1,256,1)\r\n", kBad + "(127,0,0,1,256,1)"},
      {"227 (127,0,0,1,0001,1)\r\n", kBad + "(127,0,0,1,0001,1)"},
      {"227 (127,0,0,1,0,0)\r\n", kBad + "(127,0,0,1,0,0)"},
      {"227 (127;0;0;1;4;1)\r\n", kBad + "(127;0;0;1;4;1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const FtpReply reply = Reply(c.reply);
    std::string port;
    const std::string failure =
        test::FailureText([&] { port = std::to_string(PassivePort(reply)); });
    // port stays empty when PassivePort throws, so one column can hold either outcome; a port
    // starts with a digit and cannot pass for a failure text.
    EXPECT_EQ(port.empty() ? failure : port, c.result);
  }
}

// The delimiter may be "|" or "!" but must be the same throughout, and the two fields before the
// port must be empty. In "(1114461)" the digit 1 would act as delimiter around 446, which is
// refused. Zero-padded "006446" is refused too, although its value is in range.
TEST(ExtendedPassivePort, TakesThePortOfWellFormedRepliesAndRefusesTheRest) {
  const std::string kBad = "服务器的被动模式（EPSV）应答无法识别：";
  const struct {
    std::string reply;
    std::string result;  // the port, or the failure text
  } cases[] = {
      {"229 Entering Extended Passive Mode (|||6446|)\r\n", "6446"},
      {"229 Entering Extended Passive Mode (!!!65535!).\r\n", "65535"},
      {"229-Extended\r\n229 (|||1|)\r\n", "1"},
      {"229 Entering Extended Passive Mode.\r\n", kBad + "Entering Extended Passive Mode."},
      {"229 (|||0|)\r\n", kBad + "(|||0|)"},
      {"229 (|||65536|)\r\n", kBad + "(|||65536|)"},
      {"229 (|||006446|)\r\n", kBad + "(|||006446|)"},
      {"229 (||||)\r\n", kBad + "(||||)"},
      {"229 (|||6446!)\r\n", kBad + "(|||6446!)"},
      {"229 (|||6446|\r\n", kBad + "(|||6446|"},
      {"229 (|2|::1|6446|)\r\n", kBad + "(|2|::1|6446|)"},
      {"229 (1114461)\r\n", kBad + "(1114461)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    const FtpReply reply = Reply(c.reply);
    std::string port;
    const std::string failure =
        test::FailureText([&] { port = std::to_string(ExtendedPassivePort(reply)); });
    EXPECT_EQ(port.empty() ? failure : port, c.result);
  }
}

// The address in EPRT and in the run's record: IPv6 in its short form, where the longest
// run of zero groups (the first of equal ones, and never a single one) becomes "::".
TEST(ExtendedPortArgument, WritesEachAddressInItsShortForm) {
  // Bytes are in network order, two to a group; those left out of the list are zero, so an empty
  // list is the address "::".
  const auto v6 = [](std::array<uint8_t, 16> bytes, uint16_t port) {
    Endpoint ep;
    ep.v6 = true;
    ep.address6 = bytes;
    ep.port = port;
    return ep;
  };
  // The groups 2001,0,0,0,1,0,0,1 have zero runs of three and two; the longer one is shortened,
  // giving 2001::1:0:0:1. EPRT marks IPv4 with 1 and IPv6 with 2, and the shown form puts IPv6 in
  // brackets to keep its colons apart from the port's.
  const struct {
    Endpoint ep;
    std::string eprt, shown;
  } cases[] = {
      {v6({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 1025), "|2|::1|1025|", "[::1]:1025"},
      {v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}, 21), "|2|2001:db8::1|21|",
       "[2001:db8::1]:21"},
      {v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 21),
       "|2|2001:db8:0:1::|21|", "[2001:db8:0:1::]:21"},
      {v6({0x20, 0x01, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1}, 21), "|2|2001::1:0:0:1|21|",
       "[2001::1:0:0:1]:21"},
      {v6({0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}, 21),
       "|2|2001:db8:0:1:1:1:1:1|21|", "[2001:db8:0:1:1:1:1:1]:21"},
      {v6({}, 5), "|2|::|5|", "[::]:5"},
      {Endpoint{0x7F000001, 2121}, "|1|127.0.0.1|2121|", "127.0.0.1:2121"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(ExtendedPortArgument(c.ep), c.eprt);
    EXPECT_EQ(c.ep.ToString(), c.shown);
  }
}

TEST(AnnouncedSize, ReadsTheByteCountOfA1xxReply) {
  const struct {
    std::string reply;
    // -1 stands for no usable size, since 0 is a real one. A number in the file name, as in "x (1)
    // (0 bytes)", is not taken, and a count too large for long long gives -1 instead of a wrapped
    // value.
    long long size;
  } cases[] = {
      {"150 Opening BINARY mode data connection for a.bin (65536 bytes).\r\n", 65536},
      {"150 Opening BINARY mode data connection for x (1) (0 bytes)\r\n", 0},
      {"150 Opening data connection for a (1 Byte)\r\n", 1},
      {"150-Opening (12 bytes)\r\n150 now\r\n", 12},
      {"150 Opening BINARY mode data connection.\r\n", -1},
      {"125 Data connection already open. Transfer starting.\r\n", -1},
      {"150 (bytes)\r\n", -1},
      {"150 (12 kbytes)\r\n", -1},
      {"150 (99999999999999999999 bytes)\r\n", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(AnnouncedSize(Reply(c.reply)), c.size);
  }
}

// CRLF counts as one line end, but LF followed by CR as two, so "a\n\r" gives "a" and an empty
// name. A final line end adds no extra entry, and a last name without one is kept.
TEST(SplitNameList, SplitsAtCrLfOrCrLf) {
  const struct {
    std::string data;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"\r\r\n", {"", ""}},
      {"a\n\r", {"a", ""}},
      {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
      {"one two\r\nthree", {"one two", "three"}},
  };
  for (const auto& c : cases) {
    // PrintToString escapes CR and LF, which would otherwise garble the trace.
    SCOPED_TRACE(testing::PrintToString(c.data));
    EXPECT_EQ(SplitNameList(c.data), c.lines);
  }
}

}  // namespace
}  // namespace autoreg::net
