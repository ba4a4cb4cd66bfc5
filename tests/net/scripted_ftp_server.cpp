#include "scripted_ftp_server.h"

#include <chrono>
#include <cstdio>
#include <utility>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include "common/errors.h"
#include "common/text.h"

namespace autoreg::testing {
namespace {

using net::Endpoint;
using net::Socket;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr int kPatienceMs = 20000;  // how long the server waits for a client that went quiet

struct Silence {};  // the script says: answer nothing more
struct HangUp {};   // the script says: close the control connection

class LineReader {
 public:
  explicit LineReader(Socket& s) : s_(s) {}
  // One line without its end; false when the client has hung up.
  bool Next(std::string* line) {
    for (;;) {
      const size_t lf = buf_.find('\n');
      if (lf != std::string::npos) {
        *line = buf_.substr(0, lf);
        if (!line->empty() && line->back() == '\r') line->pop_back();
        buf_.erase(0, lf + 1);
        return true;
      }
      char chunk[4096];
      const size_t n = s_.Read(chunk, sizeof chunk, kPatienceMs);
      if (n == 0) return false;
      buf_.append(chunk, n);
    }
  }

 private:
  Socket& s_;
  std::string buf_;
};

// Reads and drops whatever comes until the peer hangs up.
void AwaitHangUp(Socket& s) {
  char chunk[4096];
  while (s.Read(chunk, sizeof chunk, kPatienceMs) > 0) {
  }
}

void Say(Socket& s, const std::string& reply) {
  if (reply == kCloseConnection) throw HangUp{};
  if (reply.empty()) throw Silence{};
  s.WriteAll(reply, kPatienceMs);
}

bool ParsePort(const std::string& arg, Endpoint* ep) {
  unsigned h[4], p[2];
  if (std::sscanf(arg.c_str(), "%u,%u,%u,%u,%u,%u", &h[0], &h[1], &h[2], &h[3], &p[0], &p[1]) != 6)
    return false;
  ep->address = (h[0] << 24) | (h[1] << 16) | (h[2] << 8) | h[3];
  ep->port = static_cast<uint16_t>((p[0] << 8) | p[1]);
  return true;
}

sockaddr_in ToSockaddr(uint32_t address, uint16_t port) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  return sa;
}

// Connects from a given loopback address (the client turns away any other than the server's).
// Blocking is fine here: the peer is a listening socket on this machine.
Socket ConnectFrom(uint32_t from, const Endpoint& to) {
  Socket::Owner s(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  const sockaddr_in local = ToSockaddr(from, 0);
  const sockaddr_in remote = ToSockaddr(to.address, to.port);
  if (!s || ::bind(s.get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
      ::connect(s.get(), reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0)
    throw Exception("scripted server: cannot connect to " + to.ToString());
  return Socket(std::move(s));
}

// Ends our sending direction; the peer reads end of stream.
void ShutdownWrite(Socket& s) {
#ifdef _WIN32
  ::shutdown(s.Native(), SD_SEND);
#else
  ::shutdown(s.Native(), SHUT_WR);
#endif
}

Socket DialBack(const Endpoint& ep, uint32_t from) { return ConnectFrom(from, ep); }

void SayGreeting(Socket& s, const std::string& greeting, int byteEveryMs) {
  if (byteEveryMs <= 0 || greeting.empty()) return Say(s, greeting);
  for (char c : greeting) {
    try {
      s.WriteAll(&c, 1, kPatienceMs);
    } catch (const Exception&) {
      throw HangUp{};  // the client gave up on the greeting and hung up
    }
    // The pace of a server that dribbles is the behaviour under test, not a wait for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(byteEveryMs));
  }
}

// A transfer in passive mode: the client has connected (or is about to) to `listener`.
// A 425 scripted for active mode does not apply: the client's connection is there.
void RunPassiveTransfer(Socket& control, const ScriptedTransfer& t, Socket& listener) {
  if (t.preliminary.empty()) throw Silence{};
  const bool refusesConnection = t.preliminary.rfind("425", 0) == 0;
  const std::string preliminary = refusesConnection ? ScriptedTransfer().preliminary : t.preliminary;
  Say(control, preliminary);
  if (preliminary[0] != '1') return;
  Socket data = listener.Accept(kPatienceMs);
  listener.Close();
  data.WriteAll(t.data, kPatienceMs);
  data.Close();
  Say(control, t.closing);
}

void RunTransfer(Socket& control, const ScriptedTransfer& t, const Endpoint& target, Socket& data) {
  using C = ScriptedTransfer::Connect;
  if (t.preliminary.empty()) throw Silence{};
  if (t.connect == C::BeforePreliminary) data = DialBack(target, kLoopback);
  const bool early = t.closingBeforeData || t.closingWithPreliminary;
  Say(control, t.closingWithPreliminary ? t.preliminary + t.closing : t.preliminary);
  if (t.preliminary[0] != '1') return;
  Socket stranger;
  if (t.connect == C::AfterPreliminary) {
    if (t.strangerFirst) {
      stranger = DialBack(target, kLoopback + 1);
      stranger.WriteAll("not from the server", kPatienceMs);
      ShutdownWrite(stranger);
    }
    data = DialBack(target, kLoopback);
  }
  if (t.connect == C::Ignore) return;
  if (t.connect == C::Never) {
    Say(control, t.closing);
    throw Silence{};
  }
  if (t.closingBeforeData) Say(control, t.closing);
  if (t.stallData) {
    AwaitHangUp(data);
    throw Silence{};
  }
  data.WriteAll(t.data, kPatienceMs);
  data.Close();
  if (!early) Say(control, t.closing);
}

}  // namespace

ScriptedSession::ScriptedSession()
    : replies{{"USER", "331 Password required.\r\n"},
              {"PASS", "230 Logged in.\r\n"},
              {"TYPE", "200 Type set to I.\r\n"},
              {"SYST", "215 UNIX Type: L8\r\n"},
              {"PORT", "200 PORT command successful.\r\n"},
              {"PASV", "227 Entering Passive Mode (127,0,0,1,{p1},{p2}).\r\n"}} {
  nlst.data = "QW47TN1234001.MZQD\r\n";
}

ScriptedFtpServer::ScriptedFtpServer(std::vector<ScriptedSession> sessions)
    : sessions_(std::move(sessions)), listener_(Socket::Listen(Endpoint{kLoopback, 0})) {
  port_ = listener_.LocalEndpoint().port;
  thread_ = std::thread([this] { Run(); });
}

ScriptedFtpServer::~ScriptedFtpServer() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  // Wake the accept with a connection of our own; the thread sees stop_ and ends.
  try {
    Socket wake = ConnectFrom(kLoopback, Endpoint{kLoopback, port_});
  } catch (const Exception&) {
  }
  thread_.join();
}

void ScriptedFtpServer::Record(const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  commands_.push_back(line);
}

std::vector<std::string> ScriptedFtpServer::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

bool ScriptedFtpServer::WaitSessionsEnded(int count) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(kPatienceMs),
                           [&] { return ended_ >= count; });
}

void ScriptedFtpServer::Run() {
  for (size_t index = 0;;) {
    Socket control;
    try {
      // Short waits, each followed by a look at stop_: the end of the server must not hang
      // on the one connection the destructor makes to wake it.
      control = listener_.Accept(250);
    } catch (const Exception&) {
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    if (!control.Valid()) continue;
    const ScriptedSession& script = sessions_[std::min(index++, sessions_.size() - 1)];
    std::string end = "<closed>";
    try {
      Serve(control, script);
    } catch (const Silence&) {
      try {
        AwaitHangUp(control);
      } catch (const Exception&) {
        end = "<abandoned>";
      }
    } catch (const HangUp&) {
    } catch (const Exception&) {
      end = "<abandoned>";
    }
    control.Close();
    std::lock_guard<std::mutex> lock(mutex_);
    commands_.push_back(end);
    ++ended_;
    changed_.notify_all();
  }
}

void ScriptedFtpServer::Serve(Socket& control, const ScriptedSession& script) {
  SayGreeting(control, script.greeting, script.greetingByteEveryMs);
  LineReader reader(control);
  std::string line;
  Endpoint target;
  Socket data;
  Socket passive;
  std::string late;
  int ports = 0;
  while (reader.Next(&line)) {
    Record(line);
    if (!late.empty()) Say(control, std::exchange(late, std::string()));
    const std::string verb = line.substr(0, line.find(' '));
    const std::string arg = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
    if (verb == "PASV") {
      const std::string& reply = script.replies.at("PASV");
      if (reply[0] == '2') passive = Socket::Listen(Endpoint{kLoopback, 0});
      const uint16_t port = passive.Valid() ? passive.LocalEndpoint().port : 0;
      Say(control, ReplaceAll(ReplaceAll(reply, "{p1}", std::to_string(port >> 8)), "{p2}",
                              std::to_string(port & 255)));
    } else if ((verb == "NLST" || verb == "RETR") && passive.Valid()) {
      RunPassiveTransfer(control, verb == "NLST" ? script.nlst : script.retr, passive);
    } else if (verb == "PORT") {
      ++ports;
      const ScriptedTransfer& t = ports == 1 ? script.nlst : script.retr;
      const std::string& reply = script.replies.at("PORT");
      if (!ParsePort(arg, &target)) {
        Say(control, "501 Syntax error in PORT.\r\n");
        continue;
      }
      if (reply[0] == '2' && t.connect == ScriptedTransfer::Connect::AtPort)
        data = DialBack(target, kLoopback);
      Say(control, reply);
    } else if (verb == "NLST" || verb == "RETR") {
      const ScriptedTransfer& t = verb == "NLST" ? script.nlst : script.retr;
      RunTransfer(control, t, target, data);
      if (t.connect == ScriptedTransfer::Connect::Ignore) late = t.lateReply;
      data.Close();
    } else {
      const auto it = script.replies.find(verb);
      Say(control, it != script.replies.end() ? it->second : "502 Command not implemented.\r\n");
    }
  }
}

}  // namespace autoreg::testing
