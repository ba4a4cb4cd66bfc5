// An in-process FTP server that answers from a script, for the replies and timings no real
// server on this machine gives (wrong codes, silence, odd orders). It listens on 127.0.0.1
// with a port the system picks, serves each control connection on a thread of its own (a
// client may open a new one while an old one is still being served), and records every
// command line it receives.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/socket.h"

namespace autoreg::testing {

// A reply text that closes the control connection instead of answering.
inline const std::string kCloseConnection = "<close>";

// How the server carries out one NLST or RETR.
struct ScriptedTransfer {
  // Never: says the preliminary reply, then the closing one, and goes silent. Ignore: says
  // the preliminary reply and goes on serving commands without ever connecting (a server
  // that cannot reach the client), sending lateReply before the next command's answer.
  // In passive mode the server always serves the transfer on the client's connection (a
  // scripted 425 preliminary is answered with 150 there).
  enum class Connect { AtPort, BeforePreliminary, AfterPreliminary, Never, Ignore };
  std::string preliminary = "150 Opening BINARY mode data connection.\r\n";
  std::string data;
  std::string closing = "226 Transfer complete.\r\n";
  Connect connect = Connect::AfterPreliminary;
  bool closingBeforeData = false;       // the closing reply goes out before the data is written
  bool closingWithPreliminary = false;  // both replies in one write, before the data
  bool stallData = false;               // connects, then neither sends nor closes
  bool strangerFirst = false;           // someone on 127.0.0.2 connects to the data port first
  // Someone on 127.0.0.2 connects to the data port, and the server itself never does: it
  // says the closing reply as though it had sent the data (a server whose data connections
  // leave from another address).
  bool strangerOnly = false;
  std::string lateReply;  // with Connect::Ignore
  // Active mode: the server says nothing for this long after the command (as a server does
  // while it tries to connect back), then goes on with the preliminary reply. A client that
  // hangs up meanwhile ends the session at once.
  int preliminaryDelayMs = 0;
  int dataByteEveryMs = 0;       // > 0: the data dribbles out one byte (or chunk) at a time
  size_t dataChunk = 1;          // with dataByteEveryMs: the bytes sent at each step
  bool refuseInPassive = false;  // passive mode too says a 425 preliminary, and connects never
  size_t dataRepeat = 1;         // the data is sent this many times over (a huge file, cheaply)
  // Takes the data connection, then says the closing reply without sending anything on it
  // and keeps it open (vsftpd's "425 Security: Bad IP connecting." in passive mode).
  bool closingInsteadOfData = false;
};

// A run of replies before a command's real answer: `line`, `count` times, one every
// `everyMs` (a server that keeps saying "wait").
struct ScriptedFlood {
  std::string verb;  // the command it comes after; empty: before the greeting
  std::string line;
  int count = 0;
  int everyMs = 0;
  int nth = 1;  // after the nth command of that verb only
};

// One control connection's script. A reply that is empty means silence: the server answers
// nothing more and waits for the client to hang up.
struct ScriptedSession {
  ScriptedSession();
  std::string greeting = "220 Scripted server ready.\r\n";
  int greetingByteEveryMs = 0;  // > 0: the greeting dribbles out one byte at a time
  // "PASV" answers with "{p1}" and "{p2}" replaced by the port the server listens on.
  std::map<std::string, std::string> replies;  // by command verb; unknown verbs get 502
  // How NLST and RETR are served. A connection made at PORT follows the first PORT's
  // transfer for the first PORT, the second's for any later one.
  ScriptedTransfer nlst;
  ScriptedTransfer retr;
  ScriptedFlood flood;
  // PASV names a port whose queue of connections is full: a connection to it never
  // completes (a server that opens no data connection, or a firewall that drops it).
  bool passivePortFull = false;
};

class ScriptedFtpServer {
 public:
  // Session i follows sessions[i], the last one repeating.
  explicit ScriptedFtpServer(std::vector<ScriptedSession> sessions);
  explicit ScriptedFtpServer(ScriptedSession session)
      : ScriptedFtpServer(std::vector<ScriptedSession>{std::move(session)}) {}
  ~ScriptedFtpServer();

  uint16_t Port() const { return port_; }
  // Waits (up to 20 s) until `count` sessions have ended, that is, the client hung up.
  bool WaitSessionsEnded(int count);
  // Every command line received, as bytes, session after session in the order they were
  // accepted; "<closed>" where a session ended, "<abandoned>" where the server gave up on
  // the client.
  std::vector<std::string> Commands() const;

 private:
  class Session;
  void Run();
  void ServeSession(net::Socket control, size_t index);
  void Record(size_t session, const std::string& line);
  bool Stopping() const;

  std::vector<ScriptedSession> sessions_;
  net::Socket listener_;
  uint16_t port_ = 0;
  std::thread thread_;
  std::vector<std::thread> sessionThreads_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::vector<std::string>> commands_;  // by session
  int ended_ = 0;
  bool stop_ = false;
};

}  // namespace autoreg::testing
