#include "scripted_ftp_server.h"

#include <chrono>
#include <cstdio>

#include "common/errors.h"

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

Socket DialBack(const Endpoint& ep, uint32_t from) {
  return Socket::ConnectFrom(Endpoint{from, 0}, ep, kPatienceMs);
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
      stranger.ShutdownWrite();
    }
    data = DialBack(target, kLoopback);
  }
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
              {"PORT", "200 PORT command successful.\r\n"}} {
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
    Socket wake = Socket::ConnectFrom(Endpoint{kLoopback, 0}, Endpoint{kLoopback, port_}, 5000);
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
  for (size_t index = 0;; ++index) {
    Socket control;
    try {
      control = listener_.Accept(60 * 60 * 1000);
    } catch (const Exception&) {
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
    }
    const ScriptedSession& script = sessions_[std::min(index, sessions_.size() - 1)];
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
  Say(control, script.greeting);
  LineReader reader(control);
  std::string line;
  Endpoint target;
  Socket data;
  int ports = 0;
  while (reader.Next(&line)) {
    Record(line);
    const std::string verb = line.substr(0, line.find(' '));
    const std::string arg = line.size() > verb.size() ? line.substr(verb.size() + 1) : "";
    if (verb == "PORT") {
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
      RunTransfer(control, verb == "NLST" ? script.nlst : script.retr, target, data);
      data.Close();
    } else {
      const auto it = script.replies.find(verb);
      Say(control, it != script.replies.end() ? it->second : "502 Command not implemented.\r\n");
    }
  }
}

}  // namespace autoreg::testing
