// Fuzzes the whole FTP session and the downloader: the input plays the server on loopback,
// every byte it says (the greeting, each reply, each data connection's bytes and its end),
// against FtpDownloader::Download into a temporary folder that holds an earlier registration file.
// Whatever the server says, a run either succeeds with exactly the bytes the server sent for
// the file, or fails with an autoreg::Exception and the earlier file as it was; no temporary
// is left; no line of the run's record holds the password; and nothing hangs past the
// session's own (short) time limits.
//
// The input: its first byte picks the mode (active, passive, auto); then pieces, each a
// length (two bytes, little-endian) and that many bytes. The server sends the first piece as
// its greeting and answers each command line with the next piece. In an answer to PASV or
// EPSV, "%p" stands for the data port the server listens on (in each reply's own form). After
// its answer to NLST or RETR, the server makes the data connection (it connects to the PORT
// or EPRT it was given, or takes the client's connection), sends the next piece on it and
// closes it, and sends the piece after that on the control connection. When the pieces run
// out it closes the connection. A second control connection (auto mode's new login) goes on
// with the pieces that are left.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/codepage.h"
#include "common/errors.h"
#include "ftp/downloader.h"

namespace {

using autoreg::FtpDownloader;
using autoreg::FtpMode;

const char* const kName = "QW47TN1234001.MZQD";
const std::string kEarlier = "the earlier registration file";
const std::string kPassword = "Pw密码9x";
constexpr int kServerWaitMs = 300;  // longer than any of the client's limits below

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  void Reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }

 private:
  int fd_;
};

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

void SendAll(int fd, const std::string& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

// A listening socket on 127.0.0.1 with a port the system picks.
int Listen(uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::listen(fd, 4) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    abort();
  port = ntohs(a.sin_port);
  return fd;
}

int AcceptWithin(int listener, int ms, int stop = -1) {
  pollfd p[2] = {{listener, POLLIN, 0}, {stop, POLLIN, 0}};
  if (::poll(p, stop >= 0 ? 2 : 1, ms) < 1 || !(p[0].revents & POLLIN)) return -1;
  return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

// The port a PORT ("h1,h2,h3,h4,p1,p2") or EPRT ("|1|addr|port|") command names, or 0.
uint16_t AnnouncedPort(const std::string& command) {
  unsigned h[6];
  if (command.rfind("PORT ", 0) == 0 &&
      std::sscanf(command.c_str() + 5, "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &h[4],
                  &h[5]) == 6 &&
      h[4] < 256 && h[5] < 256)
    return static_cast<uint16_t>(h[4] * 256 + h[5]);
  unsigned port = 0;
  const size_t last = command.rfind('|', command.size() >= 2 ? command.size() - 2 : 0);
  if (command.rfind("EPRT ", 0) == 0 && last != std::string::npos &&
      std::sscanf(command.c_str() + last + 1, "%u", &port) == 1 && port < 65536)
    return static_cast<uint16_t>(port);
  return 0;
}

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

struct Script {
  std::vector<std::string> pieces;
  size_t next = 0;
  std::optional<std::string> Take() {
    if (next >= pieces.size()) return std::nullopt;
    return pieces[next++];
  }
};

// What the server did, for the verdict.
struct Served {
  std::optional<std::string> lastFileSent;  // the bytes of the last RETR whose data went out
};

// Serves one control connection; false when the pieces ran out.
bool ServeConnection(int control, Script& script, Served& served) {
  const std::optional<std::string> greeting = script.Take();
  if (!greeting) return false;
  SendAll(control, *greeting);
  Fd dataListener;
  uint16_t activePort = 0;
  std::string pending;
  for (;;) {
    size_t end;
    while ((end = pending.find('\n')) == std::string::npos) {
      if (!Readable(control, kServerWaitMs)) return true;
      char buffer[4096];
      const ssize_t n = ::recv(control, buffer, sizeof buffer, 0);
      if (n <= 0) return true;
      pending.append(buffer, static_cast<size_t>(n));
      if (pending.size() > 64 * 1024) return true;
    }
    std::string command = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!command.empty() && command.back() == '\r') command.pop_back();
    std::optional<std::string> reply = script.Take();
    if (!reply) return false;
    const bool pasv = command == "PASV", epsv = command == "EPSV";
    if (pasv || epsv) {
      uint16_t port = 0;
      dataListener.Reset(Listen(port));
      activePort = 0;
      *reply =
          Replace(*reply, "%p",
                  pasv ? "127,0,0,1," + std::to_string(port >> 8) + "," + std::to_string(port & 255)
                       : "(|||" + std::to_string(port) + "|)");
    } else if (const uint16_t port = AnnouncedPort(command)) {
      activePort = port;
      dataListener.Reset();
    }
    SendAll(control, *reply);
    const bool retr = command.rfind("RETR ", 0) == 0;
    if (!retr && command.rfind("NLST", 0) != 0) continue;
    const std::optional<std::string> data = script.Take();
    if (!data) return false;
    Fd connection;
    if (dataListener.Valid()) {
      connection.Reset(AcceptWithin(dataListener.Get(), kServerWaitMs / 3));
    } else if (activePort != 0) {
      connection.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(activePort);
      if (::connect(connection.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        connection.Reset();
    }
    dataListener.Reset();
    activePort = 0;
    if (connection.Valid()) {
      SendAll(connection.Get(), *data);
      if (retr) served.lastFileSent = *data;
      connection.Reset();
    }
    const std::optional<std::string> closing = script.Take();
    if (!closing) return false;
    SendAll(control, *closing);
  }
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = [] {
    char pattern[] = "/tmp/autoreg-session-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) abort();
    return std::filesystem::path(pattern);
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Script script;
  for (size_t at = 1; at + 2 <= size;) {
    const size_t length = std::min<size_t>(data[at] | data[at + 1] << 8, size - at - 2);
    script.pieces.emplace_back(reinterpret_cast<const char*>(data + at + 2), length);
    at += 2 + length;
  }
  const FtpMode mode = data[0] % 3 == 0   ? FtpMode::Active
                       : data[0] % 3 == 1 ? FtpMode::Passive
                                          : FtpMode::Auto;

  namespace fs = std::filesystem;
  const fs::path folder = Folder();
  for (const auto& entry : fs::directory_iterator(folder)) fs::remove(entry.path());
  { std::ofstream(folder / kName, std::ios::binary) << kEarlier; }

  uint16_t port = 0;
  Fd listener(Listen(port));
  int stopPipe[2];
  if (::pipe2(stopPipe, O_CLOEXEC) != 0) abort();
  Fd stopRead(stopPipe[0]), stopWrite(stopPipe[1]);
  Served served;
  std::thread server([&] {
    // Auto mode logs in again on a new connection; a third is never made. Once the client is
    // done, the server stops waiting for another.
    for (int connection = 0; connection < 2; ++connection) {
      Fd control(AcceptWithin(listener.Get(), kServerWaitMs, stopRead.Get()));
      if (!control.Valid() || !ServeConnection(control.Get(), script, served)) break;
    }
  });

  std::vector<std::string> record;
  bool succeeded = false;
  {
    autoreg::FtpOptions options;
    options.host = "127.0.0.1";
    options.port = port;
    options.user = "test";
    options.password = kPassword;
    options.mode = mode;
    autoreg::FtpLimits limits;
    limits.autoAcceptTimeout = 30;
    limits.maxFileSize = 64 * 1024;
    // Loopback answers within a millisecond: a wait that runs out here is one the script
    // made, and short waits let the fuzzer try many sessions a second.
    limits.connectTimeout = 300;
    limits.replyTimeout = 50;
    limits.acceptTimeout = 50;
    limits.readTimeout = 50;
    limits.stallWindow = 50;
    FtpDownloader ftp(limits);
    try {
      // The tool's own form of a path, which the native build reads with "/".
      ftp.Download(options, folder.string() + "\\" + kName, "not there",
                   [&](const std::string& line) { record.push_back(line); });
      succeeded = true;
    } catch (const autoreg::Exception&) {
    }
  }
  if (::write(stopWrite.Get(), "x", 1) != 1) abort();
  server.join();
  listener.Reset();

  const std::string now = ReadFile(folder / kName);
  if (succeeded) {
    // Exactly the bytes the server sent for the file.
    if (!served.lastFileSent || now != *served.lastFileSent) abort();
  } else if (now != kEarlier) {
    abort();
  }
  size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
  if (entries != 1) abort();  // a temporary was left

  // The password in each form it may come back in: as sent (the ANSI code page) and in
  // UTF-8, decoded either way in the record.
  const std::string wire = autoreg::Utf8ToCodePage(936, kPassword);
  for (const std::string& line : record)
    if (line.find(kPassword) != std::string::npos || line.find(wire) != std::string::npos) abort();
  return 0;
}
