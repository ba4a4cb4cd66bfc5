#include "scripted_ftp_server.h"

#include <algorithm>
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

using net::Deadline;
using net::Endpoint;
using net::Readable;
using net::Socket;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr int kPatienceMs = 20000;  // how long the server waits for a client that went quiet
constexpr int kStepMs = 250;        // the longest a wait goes without a look at the server's end

using Clock = std::chrono::steady_clock;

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
      const size_t n = s_.Read(chunk, sizeof chunk, Deadline::AfterMs(kPatienceMs));
      if (n == 0) return false;
      buf_.append(chunk, n);
    }
  }

 private:
  Socket& s_;
  std::string buf_;
};

void Say(Socket& s, const std::string& reply) {
  if (reply == kCloseConnection) throw HangUp{};
  if (reply.empty()) throw Silence{};
  s.WriteAll(reply, Deadline::AfterMs(kPatienceMs));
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

}  // namespace

// One control connection, served by its own thread.
class ScriptedFtpServer::Session {
 public:
  Session(ScriptedFtpServer& server, Socket& control, size_t index, const ScriptedSession& script)
      : server_(server), control_(control), index_(index), script_(script) {}

  void Serve();

  // Reads and drops whatever comes until the peer hangs up; false when the server gave up
  // first (its patience ran out, or it is being stopped).
  bool AwaitHangUp(Socket& s) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(kPatienceMs);
    char chunk[4096];
    while (Clock::now() < deadline && !server_.Stopping()) {
      if (Socket::WaitReadable(&s, nullptr, Deadline::AfterMs(kStepMs)) == Readable::Neither)
        continue;
      if (s.Read(chunk, sizeof chunk, Deadline::AfterMs(kStepMs)) == 0) return true;
    }
    return false;
  }

 private:
  // Says nothing for ms, but notices a client that hangs up meanwhile (and a server being
  // stopped): the session then ends at once. What the client sends stays unread.
  void Pause(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < deadline) {
      if (server_.Stopping()) throw HangUp{};
      const int step = static_cast<int>(std::min<long long>(
          kStepMs,
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
      if (step <= 0) break;
      if (Socket::WaitReadable(&control_, nullptr, Deadline::AfterMs(step)) == Readable::Neither)
        continue;
      char c;
      if (::recv(control_.Native(), &c, 1, MSG_PEEK) <= 0) throw HangUp{};
      // A command waits in the socket: nothing to notice until it is read.
      std::this_thread::sleep_for(std::chrono::milliseconds(step));
    }
  }

  void SayGreeting() {
    const ScriptedFlood& flood = script_.flood;
    if (flood.verb.empty()) SayFlood(flood);
    const std::string& greeting = script_.greeting;
    if (script_.greetingByteEveryMs <= 0 || greeting.empty()) return Say(control_, greeting);
    for (char c : greeting) {
      try {
        control_.WriteAll(&c, 1, Deadline::AfterMs(kPatienceMs));
      } catch (const Exception&) {
        throw HangUp{};  // the client gave up on the greeting and hung up
      }
      // The pace of a server that dribbles is the behaviour under test, not a wait for it.
      Pause(script_.greetingByteEveryMs);
    }
  }

  void SayFlood(const ScriptedFlood& flood) {
    for (int i = 0; i < flood.count; ++i) {
      try {
        control_.WriteAll(flood.line, Deadline::AfterMs(kPatienceMs));
      } catch (const Exception&) {
        throw HangUp{};
      }
      Pause(flood.everyMs);
    }
  }

  // Sends the data of a transfer, at the pace and in the amount the script says.
  void SendData(Socket& data, const ScriptedTransfer& t) {
    for (size_t round = 0; round < t.dataRepeat; ++round) {
      if (t.dataByteEveryMs <= 0) {
        data.WriteAll(t.data, Deadline::AfterMs(kPatienceMs));
        continue;
      }
      const size_t step = std::max<size_t>(t.dataChunk, 1);
      for (size_t at = 0; at < t.data.size(); at += step) {
        data.WriteAll(t.data.data() + at, std::min(step, t.data.size() - at),
                      Deadline::AfterMs(kPatienceMs));
        Pause(t.dataByteEveryMs);
      }
    }
  }

  // A transfer in passive mode: the client has connected (or is about to) to `listener`.
  // A 425 scripted for active mode does not apply: the client's connection is there.
  void RunPassiveTransfer(const ScriptedTransfer& t, Socket& listener) {
    if (t.preliminary.empty()) throw Silence{};
    const bool refusesConnection = t.preliminary.rfind("425", 0) == 0 && !t.refuseInPassive;
    const std::string preliminary =
        refusesConnection ? ScriptedTransfer().preliminary : t.preliminary;
    Say(control_, preliminary);
    if (preliminary[0] != '1') return;
    Socket data = listener.Accept(Deadline::AfterMs(kPatienceMs));
    listener.Close();
    if (t.closingInsteadOfData) {
      held_ = std::move(data);  // open, silent, until the session ends
      Say(control_, t.closing);
      throw Silence{};
    }
    SendData(data, t);
    data.Close();
    Say(control_, t.closing);
  }

  void RunTransfer(const ScriptedTransfer& t, const Endpoint& target, Socket& data) {
    using C = ScriptedTransfer::Connect;
    if (t.preliminaryDelayMs > 0) Pause(t.preliminaryDelayMs);
    if (t.preliminary.empty()) throw Silence{};
    if (t.connect == C::BeforePreliminary) data = DialBack(target, kLoopback);
    const bool early = t.closingBeforeData || t.closingWithPreliminary;
    Say(control_, t.closingWithPreliminary ? t.preliminary + t.closing : t.preliminary);
    if (t.preliminary[0] != '1') return;
    Socket stranger;
    if (t.strangerOnly) {
      stranger = DialBack(target, kLoopback + 1);
      stranger.WriteAll("not from the server", Deadline::AfterMs(kPatienceMs));
      ShutdownWrite(stranger);
      Say(control_, t.closing);
      throw Silence{};
    }
    if (t.connect == C::AfterPreliminary) {
      if (t.strangerFirst) {
        stranger = DialBack(target, kLoopback + 1);
        stranger.WriteAll("not from the server", Deadline::AfterMs(kPatienceMs));
        ShutdownWrite(stranger);
      }
      data = DialBack(target, kLoopback);
    }
    if (t.connect == C::Ignore) return;
    if (t.connect == C::Never) {
      Say(control_, t.closing);
      throw Silence{};
    }
    if (t.closingBeforeData) Say(control_, t.closing);
    if (t.closingInsteadOfData) {
      held_ = std::move(data);  // open, silent, until the session ends
      Say(control_, t.closing);
      throw Silence{};
    }
    if (t.stallData) {
      AwaitHangUp(data);
      throw Silence{};
    }
    SendData(data, t);
    data.Close();
    if (!early) Say(control_, t.closing);
  }

  void Answer(const std::string& verb, const std::string& reply) {
    if (script_.flood.verb == verb && !verb.empty() && ++seen_[verb] == script_.flood.nth)
      SayFlood(script_.flood);
    Say(control_, reply);
  }

  ScriptedFtpServer& server_;
  Socket& control_;
  size_t index_;
  const ScriptedSession& script_;
  std::map<std::string, int> seen_;   // commands answered so far, by verb
  Socket held_;                       // a data connection kept open without data
  std::vector<Socket> queueFillers_;  // connections that fill a passive port's queue
};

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
  // The accept loop and every session look at stop_ after each short wait; a connection of
  // our own ends the accept's wait at once.
  try {
    Socket wake = ConnectFrom(kLoopback, Endpoint{kLoopback, port_});
  } catch (const Exception&) {
  }
  thread_.join();
  for (std::thread& t : sessionThreads_) t.join();
}

bool ScriptedFtpServer::Stopping() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return stop_;
}

void ScriptedFtpServer::Record(size_t session, const std::string& line) {
  std::lock_guard<std::mutex> lock(mutex_);
  commands_[session].push_back(line);
}

std::vector<std::string> ScriptedFtpServer::Commands() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> all;
  for (const auto& session : commands_) all.insert(all.end(), session.begin(), session.end());
  return all;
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
      // Short waits, each followed by a look at stop_.
      control = listener_.Accept(Deadline::AfterMs(kStepMs));
    } catch (const Exception&) {
    }
    if (Stopping()) return;
    if (!control.Valid()) continue;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      commands_.emplace_back();
    }
    sessionThreads_.emplace_back(
        [this, index, c = std::move(control)]() mutable { ServeSession(std::move(c), index); });
    ++index;
  }
}

void ScriptedFtpServer::ServeSession(Socket control, size_t index) {
  const ScriptedSession& script = sessions_[std::min(index, sessions_.size() - 1)];
  Session session(*this, control, index, script);
  std::string end = "<closed>";
  try {
    session.Serve();
  } catch (const Silence&) {
    try {
      if (!session.AwaitHangUp(control)) end = "<abandoned>";
    } catch (const Exception&) {
      end = "<abandoned>";
    }
  } catch (const HangUp&) {
  } catch (const Exception&) {
    end = "<abandoned>";
  }
  control.Close();
  std::lock_guard<std::mutex> lock(mutex_);
  commands_[index].push_back(end);
  ++ended_;
  changed_.notify_all();
}

void ScriptedFtpServer::Session::Serve() {
  SayGreeting();
  LineReader reader(control_);
  std::string line;
  Endpoint target;
  Socket data;
  Socket passive;
  std::string late;
  int ports = 0;
  while (reader.Next(&line)) {
    server_.Record(index_, line);
    if (!late.empty()) Say(control_, std::exchange(late, std::string()));
    const std::string verb = line.substr(0, line.find(' '));
    const std::string arg = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
    if (verb == "PASV") {
      const std::string& reply = script_.replies.at("PASV");
      if (reply[0] == '2') passive = Socket::Listen(Endpoint{kLoopback, 0}, 1);
      if (script_.passivePortFull) {
        // Linux keeps backlog + 1 connections waiting; the SYNs after those are dropped.
        for (int i = 0; i < 2; ++i)
          queueFillers_.push_back(ConnectFrom(kLoopback, passive.LocalEndpoint()));
      }
      const uint16_t port = passive.Valid() ? passive.LocalEndpoint().port : 0;
      Answer(verb, ReplaceAll(ReplaceAll(reply, "{p1}", std::to_string(port >> 8)), "{p2}",
                              std::to_string(port & 255)));
    } else if ((verb == "NLST" || verb == "RETR") && passive.Valid()) {
      RunPassiveTransfer(verb == "NLST" ? script_.nlst : script_.retr, passive);
    } else if (verb == "PORT") {
      ++ports;
      const ScriptedTransfer& t = ports == 1 ? script_.nlst : script_.retr;
      const std::string& reply = script_.replies.at("PORT");
      if (!ParsePort(arg, &target)) {
        Say(control_, "501 Syntax error in PORT.\r\n");
        continue;
      }
      if (reply[0] == '2' && t.connect == ScriptedTransfer::Connect::AtPort)
        data = DialBack(target, kLoopback);
      Answer(verb, reply);
    } else if (verb == "NLST" || verb == "RETR") {
      const ScriptedTransfer& t = verb == "NLST" ? script_.nlst : script_.retr;
      RunTransfer(t, target, data);
      if (t.connect == ScriptedTransfer::Connect::Ignore) late = t.lateReply;
      data.Close();
    } else {
      const auto it = script_.replies.find(verb);
      Answer(verb, it != script_.replies.end() ? it->second : "502 Command not implemented.\r\n");
    }
  }
}

}  // namespace autoreg::testing
