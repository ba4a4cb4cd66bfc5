#include "net/ftp_client.h"

#include <algorithm>
#include <chrono>

#include "common/codepage.h"
#include "common/text.h"
#include "net/name_list.h"

namespace autoreg::net {
namespace {

using Clock = std::chrono::steady_clock;

const std::initializer_list<int> kPreliminary = {125, 150, 154};
const std::initializer_list<int> kTransferDone = {225, 226, 250};

// A name list holds the names matching one file name; anything near this size is not one.
constexpr size_t kMaxNameList = 4 * 1024 * 1024;
constexpr size_t kDataBuffer = 256 * 1024;

bool IsOneOf(int code, std::initializer_list<int> set) {
  return std::find(set.begin(), set.end(), code) != set.end();
}

std::string Seconds(int ms) {
  std::string s = std::to_string(ms / 1000);
  if (ms % 1000) {
    std::string frac = std::to_string(ms % 1000 + 1000).substr(1);
    while (frac.back() == '0') frac.pop_back();
    s += "." + frac;
  }
  return s;
}

std::string TimeoutText(const char* what, int ms) {
  return std::string(what) + "超时（" + Seconds(ms) + " 秒）。";
}

int ElapsedMs(Clock::time_point since) {
  return static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// What goes on the wire for a text of ours. A line break would end the command early and
// let the rest run as a command of its own, so it is refused before anything is sent.
std::string WireText(const std::string& utf8, const char* what) {
  if (utf8.find_first_of("\r\n") != std::string::npos)
    throw Exception(std::string(what) + "中不能含有回车或换行字符。");
  return Utf8ToCodePage(AnsiCodePage(), utf8);
}

class StringSink : public DataSink {
 public:
  void Write(const char* data, size_t size) override {
    if (text.size() + size > kMaxNameList) throw Exception("服务器返回的名称列表过长。");
    text.append(data, size);
  }
  std::string text;
};

}  // namespace

// The control connection as the reply parser's stream, with the reply time limit.
class TFtpClient::ControlStream : public ByteStream {
 public:
  ControlStream(Socket& socket, int timeoutMs) : socket_(socket), timeoutMs_(timeoutMs) {}
  size_t Read(char* buffer, size_t size) override {
    try {
      return socket_.Read(buffer, size, timeoutMs_);
    } catch (const ETimeout&) {
      throw Exception(TimeoutText("等待服务器应答", timeoutMs_));
    }
  }

 private:
  Socket& socket_;
  int timeoutMs_;
};

Exception ReplyFailure(const FtpReply& reply) {
  return Exception(CodePageToUtf8(AnsiCodePage(), reply.Text()));
}

std::string PortArgument(const Endpoint& ep) {
  const uint32_t a = ep.address;
  return std::to_string(a >> 24) + "," + std::to_string((a >> 16) & 255) + "," +
         std::to_string((a >> 8) & 255) + "," + std::to_string(a & 255) + "," +
         std::to_string(ep.port >> 8) + "," + std::to_string(ep.port & 255);
}

TFtpClient::TFtpClient() = default;
TFtpClient::~TFtpClient() = default;

void TFtpClient::Disconnect() {
  reader_.reset();
  stream_.reset();
  control_.Close();
}

void TFtpClient::Send(const std::string& line) {
  try {
    control_.WriteAll(line + "\r\n", ReplyTimeout);
  } catch (const ETimeout&) {
    throw Exception(TimeoutText("向服务器发送命令", ReplyTimeout));
  }
}

FtpReply TFtpClient::ReadReply() { return reader_->Next(); }

FtpReply TFtpClient::Command(const std::string& line, std::initializer_list<int> accepted) {
  Send(line);
  FtpReply reply = ReadReply();
  if (!IsOneOf(reply.code, accepted)) throw ReplyFailure(reply);
  return reply;
}

void TFtpClient::Connect() {
  const std::string user = WireText(Username, "用户名");
  const std::string password = WireText(Password, "密码");
  Disconnect();
  try {
    try {
      control_ = Socket::Connect(Host, Port, ConnectTimeout);
    } catch (const ETimeout&) {
      throw Exception(TimeoutText("连接服务器", ConnectTimeout));
    }
    stream_ = std::make_unique<ControlStream>(control_, ReplyTimeout);
    reader_ = std::make_unique<ReplyReader>(*stream_);
    const FtpReply greeting = ReadReply();
    if (greeting.code != 220) throw ReplyFailure(greeting);
    if (Command("USER " + user, {230, 331}).code == 331) Command("PASS " + password, {230});
    Command("TYPE I", {200});
    Command("SYST", {200, 215, 500});
  } catch (...) {
    Disconnect();
    throw;
  }
}

void TFtpClient::List(const std::string& name, std::vector<std::string>& lines) {
  StringSink sink;
  Transfer("NLST " + WireText(Trim(name), "文件名"), sink);
  for (std::string& line : SplitNameList(sink.text))
    lines.push_back(CodePageToUtf8(AnsiCodePage(), line));
}

void TFtpClient::Get(const std::string& name, DataSink& sink) {
  Transfer("RETR " + WireText(name, "文件名"), sink);
}

void TFtpClient::Transfer(const std::string& command, DataSink& sink) {
  if (!Connected()) throw Exception("尚未连接到服务器。");
  // Listen where the server reached us, so the address in PORT is one it can reach back.
  Socket listener = Socket::Listen(Endpoint{control_.LocalEndpoint().address, 0});
  Command("PORT " + PortArgument(listener.LocalEndpoint()), {200});
  Send(command);

  bool preliminarySeen = false;
  std::unique_ptr<FtpReply> closing;
  Socket data = AwaitDataConnection(listener, &preliminarySeen, &closing);
  listener.Close();
  if (!preliminarySeen) {
    // The server connected first (some do so at PORT): it may still refuse the command,
    // and then it sends nothing on the connection, so the reply decides before any read.
    const FtpReply reply = ReadReply();
    if (!IsOneOf(reply.code, kPreliminary)) throw ReplyFailure(reply);
  }
  ReceiveAll(data, sink);
  data.Close();
  const FtpReply done = closing ? *closing : ReadReply();
  // 426 and 450 report an aborted transfer: a failure, whatever may follow.
  if (!IsOneOf(done.code, kTransferDone)) throw ReplyFailure(done);
}

Socket TFtpClient::AwaitDataConnection(Socket& listener, bool* preliminarySeen,
                                       std::unique_ptr<FtpReply>* early) {
  const uint32_t serverAddress = control_.PeerEndpoint().address;
  auto phaseStart = Clock::now();
  for (;;) {
    // Until the server's 1xx reply we wait for a reply; after it, for its connection. The
    // control connection is watched all along, so a refusal (425, 550...) ends the wait.
    const int limit = *preliminarySeen ? AcceptTimeout : ReplyTimeout;
    int ready = 0;
    if (!*early && reader_->HasBuffered()) {
      ready = 2;
    } else {
      const int left = limit - ElapsedMs(phaseStart);
      if (left > 0) ready = Socket::WaitReadable(&listener, *early ? nullptr : &control_, left);
    }
    if (ready == 0) {
      throw Exception(*preliminarySeen ? TimeoutText("等待服务器建立数据连接", AcceptTimeout)
                                       : TimeoutText("等待服务器应答", ReplyTimeout));
    }
    if (ready == 1) {
      Socket data = listener.Accept(ReplyTimeout);
      // Only the server may deliver the file: anyone else who finds the port is turned away.
      if (data.PeerEndpoint().address == serverAddress) return data;
      continue;
    }
    FtpReply reply = ReadReply();
    if (!*preliminarySeen) {
      if (!IsOneOf(reply.code, kPreliminary)) throw ReplyFailure(reply);
      *preliminarySeen = true;
      phaseStart = Clock::now();
    } else {
      if (!IsOneOf(reply.code, kTransferDone)) throw ReplyFailure(reply);
      // The server says it is done although we have not taken its connection yet: it is
      // waiting in the listen queue, so take it and read what it carried.
      *early = std::make_unique<FtpReply>(std::move(reply));
    }
  }
}

void TFtpClient::ReceiveAll(Socket& data, DataSink& sink) {
  std::unique_ptr<char[]> buffer(new char[kDataBuffer]);
  for (;;) {
    size_t n = 0;
    try {
      n = data.Read(buffer.get(), kDataBuffer, ReadTimeout);
    } catch (const ETimeout&) {
      throw Exception(TimeoutText("等待服务器发送数据", ReadTimeout));
    }
    if (n == 0) return;
    sink.Write(buffer.get(), n);
  }
}

}  // namespace autoreg::net
