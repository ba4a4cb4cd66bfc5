// Many PCs, one server: N simulated clients (threads, each with the real FtpDownloader and FTP
// session) start within one second against vsftpd on loopback that admits K clients at once
// (max_clients=K; the next is answered 421), once with one attempt each and once with the
// scheduled run's retry policy, its waits scaled down. Each session is held for a set time
// after its transfer, so that the server's limit bites however fast the machine is. The most
// sessions held at once is counted at the hold, and by vsftpd's own count of its sessions;
// what the server took and turned away, from its log. A benchmark: it prints figures and
// judges nothing but whether it could measure them.
//
//   crowd_bench [N [K [SCALE [HOLD_MS]]]]   defaults 500, 20, 15, 200
//     SCALE divides the retry policy's waits and bound and the session's time limits;
//     HOLD_MS is how long each session stays open after its transfer (in the bench's time)
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ftp/downloader.h"
#include "ftp/replacement_file.h"
#include "ftp/retry_policy.h"
#include "net/run_deadline.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kName[] = "QW47TN91110108MA01ABCD2X012.MZQD";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The cores this run may use (taskset narrows them; the server started from here inherits
// that), not the machine's.
int Cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0
             ? CPU_COUNT(&set)
             : static_cast<int>(std::thread::hardware_concurrency());
}

// vsftpd's own count of the sessions it holds: its listening process forks one process per
// connection and counts them until it has reaped them, and max_clients is compared with that
// count. So the peak is the most children the listening process had at once, looked at every
// millisecond in their list in /proc, one small read. A session stays at least the hold, so
// no admitted session passes unseen; a connection being turned away counts too, for the
// moment its process lives, which is how the count exceeds K by the ones in progress (and
// how vsftpd turns some away while fewer than K are admitted).
class SessionCounter {
 public:
  explicit SessionCounter(int serverPid)
      : children_("/proc/" + std::to_string(serverPid) + "/task/" + std::to_string(serverPid) +
                  "/children") {
    watching_ = std::thread([this] {
      while (!stop_) {
        const int n = Count();
        for (int p = peak_; n > p && !peak_.compare_exchange_weak(p, n);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
  }
  ~SessionCounter() {
    stop_ = true;
    watching_.join();
  }
  SessionCounter(const SessionCounter&) = delete;
  SessionCounter& operator=(const SessionCounter&) = delete;

  void Reset() { peak_ = 0; }
  int Peak() const { return peak_; }
  // -1 when the list cannot be read (the server is gone, or the kernel keeps no such list).
  int Count() const {
    std::ifstream in(children_);
    if (!in) return -1;
    int n = 0;
    for (std::string pid; in >> pid;) ++n;
    return n;
  }

  // Waits until the server holds no session, so that one stretch of its log holds one
  // crowd's connections only: one that waited in the listen backlog while its client gave up
  // is still taken, and logged, later.
  bool AwaitIdle(std::chrono::seconds limit) const {
    const auto deadline = Clock::now() + limit;
    for (int n; (n = Count()) != 0; std::this_thread::sleep_for(std::chrono::milliseconds(20)))
      if (n < 0 || Clock::now() >= deadline) return false;
    return true;
  }

 private:
  std::string children_;
  std::atomic<bool> stop_{false};
  std::atomic<int> peak_{0};
  std::thread watching_;
};

// What vsftpd's log (log_ftp_protocol) says of one crowd: every connection it took writes a
// "CONNECT" line, and one turned away for the limit adds "Connection refused: too many
// sessions." before its 421.
struct ServerLog {
  int connections = 0;
  int refused = 0;
};

ServerLog ReadServerLog(const fs::path& file, std::streamoff from) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(from);
  ServerLog log;
  for (std::string line; std::getline(in, line);) {
    if (line.find("] CONNECT: ") == std::string::npos) continue;
    ++log.connections;
    if (line.find("Connection refused: too many sessions") != std::string::npos) ++log.refused;
  }
  return log;
}

// The real clock, a real sleep and the system's randomness: the same policy the tool runs.
class RealEnvironment : public autoreg::RetryEnvironment {
 public:
  autoreg::RetryTime Now() override { return Clock::now(); }
  void Sleep(autoreg::Milliseconds wait) override { std::this_thread::sleep_for(wait); }
  double Random() override { return autoreg::SystemRandom(); }
};

struct Outcome {
  int finished = 0;
  double last = 0;  // seconds from the first start to the last success
  long attempts = 0;
  std::map<std::string, int> failures;  // the last failure of each client that did not finish
};

Outcome Crowd(int n, uint16_t port, const fs::path& dir, bool retry, int scale) {
  const autoreg::Backoff backoff{autoreg::kScheduledBackoff.first / scale,
                                 autoreg::kScheduledBackoff.cap / scale};
  std::atomic<int> finished{0};
  std::atomic<long> attempts{0};
  std::mutex mutex;
  Clock::time_point lastDone{};
  std::map<std::string, int> failed;
  std::mt19937 draw(4711);
  std::vector<int> startsMs(static_cast<size_t>(n));
  for (int& s : startsMs) s = static_cast<int>(draw() % 1000);
  const auto start = Clock::now() + std::chrono::milliseconds(200);
  std::vector<std::thread> clients;
  for (int i = 0; i < n; ++i) {
    clients.emplace_back([&, i] {
      const fs::path mine = dir / (std::string(retry ? "retry-" : "once-") + std::to_string(i));
      fs::create_directories(mine);
      std::this_thread::sleep_until(start + std::chrono::milliseconds(startsMs[i]));
      autoreg::FtpOptions options;
      options.host = "127.0.0.1";
      options.port = port;
      options.user = "anonymous";
      options.mode = autoreg::FtpMode::Passive;
      // Every time limit on the same scale as the waits and the bound (a reply in 4 s
      // instead of 60), so that a connection left in a full backlog costs what it would.
      autoreg::FtpLimits limits;
      for (int* limit : {&limits.connectTimeout, &limits.replyTimeout, &limits.acceptTimeout,
                         &limits.readTimeout, &limits.stallWindow})
        *limit /= scale;
      autoreg::FtpDownloader ftp(limits);
      const auto once = [&] {
        ++attempts;
        ftp.Download(options, mine.string() + "\\" + kName, "not found");
      };
      try {
        if (retry) {
          RealEnvironment env;
          autoreg::RetryPolicy policy(
              backoff, env, Clock::now() + autoreg::Milliseconds(autoreg::net::kRunBound) / scale,
              autoreg::Milliseconds(autoreg::kAttemptReserve) / scale);
          policy.Run(
              once,
              [](const std::exception& e) {
                const auto* f = dynamic_cast<const autoreg::Failure*>(&e);
                return f && f->Transient();
              },
              nullptr);
        } else {
          once();
        }
      } catch (const std::exception& e) {
        std::string text = e.what();
        const auto* failure = dynamic_cast<const autoreg::Failure*>(&e);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        text = text.substr(text.find_last_of("\r\n") + 1) +
               (failure && failure->Transient() ? " (transient)" : " (final)");
        const std::lock_guard<std::mutex> lock(mutex);
        ++failed[text];
        return;
      }
      ++finished;
      const std::lock_guard<std::mutex> lock(mutex);
      lastDone = std::max(lastDone, Clock::now());
    });
  }
  for (std::thread& t : clients) t.join();
  Outcome o;
  o.finished = finished;
  o.attempts = attempts;
  o.failures = failed;
  o.last = finished > 0 ? Seconds(lastDone - start) : 0;
  return o;
}

int Fixture(const std::string& command, const fs::path& dir, int k) {
  const std::string line = "FIXTURE_MAX_CLIENTS=" + std::to_string(k) + " /bin/sh " +
                           AUTOREG_FIXTURE_SCRIPT + " " + command + " " + dir.string() +
                           (command == "start" ? " vsftpd-noport" : "") + " >/dev/null";
  return std::system(line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  const int n = argc > 1 ? std::atoi(argv[1]) : 500;
  const int k = argc > 2 ? std::atoi(argv[2]) : 20;
  const int scale = argc > 3 ? std::max(1, std::atoi(argv[3])) : 15;
  const int holdMs = argc > 4 ? std::atoi(argv[4]) : 200;
  if (n <= 0 || k <= 0 || holdMs < 0) {
    std::fprintf(stderr, "usage: crowd_bench [N [K [SCALE [HOLD_MS]]]]\n");
    return 2;
  }
  // Each client holds a control and a data socket.
  rlimit files;
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }
  signal(SIGPIPE, SIG_IGN);
  const fs::path dir = fs::temp_directory_path() / ("autoreg-crowd-" + std::to_string(getpid()));
  const fs::path server = dir / "server";
  if (Fixture("start", server, k) != 0) {
    std::fprintf(stderr, "vsftpd did not start\n");
    fs::remove_all(dir);
    return 1;
  }
  {
    std::ofstream file(server / "root" / kName, std::ios::binary);
    for (int i = 0; i < 4096; ++i) file.put(static_cast<char>(i * 7));
  }
  int serverPort = 0, serverPid = 0;
  std::ifstream(server / "port") >> serverPort;
  std::ifstream(server / "pid") >> serverPid;
  const fs::path serverLog = server / "commands.log";
  // A transfer of a registration file takes no time on loopback, on any machine: without a
  // hold, how many clients meet a full server would say more about the machine's cores than
  // about the limit. The session stays open for the hold once its file has arrived, before
  // the file is put in place, as over a slow line.
  const auto hold = std::chrono::milliseconds(holdMs);
  // The sessions in their hold at once, counted as they enter and leave it: each is one the
  // server admitted and still holds, so this peak reaching K says the limit was full of
  // sessions, whatever vsftpd's own count adds for connections it is turning away.
  std::atomic<int> holding{0}, holdingPeak{0};
  autoreg::ReplacementFolder::TestHook() = [&](autoreg::ReplacementFolder::Moment now) {
    if (now != autoreg::ReplacementFolder::Moment::BeforeCommit) return;
    const int n = ++holding;
    for (int p = holdingPeak; n > p && !holdingPeak.compare_exchange_weak(p, n);) {
    }
    std::this_thread::sleep_for(hold);
    --holding;
  };
  std::printf(
      "%d clients starting within 1 s, vsftpd on 127.0.0.1 admitting %d (max_clients), "
      "a 4 KiB file in passive mode, each session held %.3g s after its transfer; "
      "%d cores\n",
      n, k, holdMs / 1000.0, Cores());
  std::printf(
      "time scaled by 1/%d: the retry policy's first wait up to %.3g s (15 s in the tool), "
      "cap %.3g s (120 s), bound %.3g s (300 s); the session's time limits too (a reply "
      "within %.3g s instead of 60); the hold stands for %.3g s\n",
      scale, Seconds(autoreg::kScheduledBackoff.first) / scale,
      Seconds(autoreg::kScheduledBackoff.cap) / scale, Seconds(autoreg::net::kRunBound) / scale,
      60.0 / scale, holdMs / 1000.0 * scale);
  int rc = 0;
  {
    SessionCounter sessions(serverPid);
    for (const bool retry : {false, true}) {
      if (!sessions.AwaitIdle(std::chrono::seconds(30))) {
        std::fprintf(stderr,
                     "vsftpd's sessions could not be counted, or it still held some "
                     "30 s after the clients ended\n");
        rc = 1;
        break;
      }
      const std::streamoff from = static_cast<std::streamoff>(fs::file_size(serverLog));
      sessions.Reset();
      holdingPeak = 0;
      const Outcome o = Crowd(n, static_cast<uint16_t>(serverPort), dir, retry, scale);
      const int peak = sessions.Peak();
      if (!sessions.AwaitIdle(std::chrono::seconds(30))) {
        std::fprintf(stderr, "vsftpd still held sessions 30 s after the clients ended\n");
        rc = 1;
        break;
      }
      const ServerLog log = ReadServerLog(serverLog, from);
      std::printf(
          "%-14s N=%d K=%d finished=%d last finished at %.2f s, attempts=%ld; server: "
          "connections=%d, turned away (421)=%d; at most %d sessions held at once, %d by "
          "vsftpd's own count\n",
          retry ? "with retries:" : "one attempt:", n, k, o.finished, o.last, o.attempts,
          log.connections, log.refused, holdingPeak.load(), peak);
      for (const auto& [text, count] : o.failures)
        std::printf("    %d did not finish: %s\n", count, text.c_str());
      // What the figures rest on, not what they come to: the first client meets an empty
      // server, each attempt connects once, and a session in its hold is one vsftpd admitted
      // and still holds, of which it holds K at most. Figures that say otherwise were not
      // counted as they happened.
      if (log.connections - log.refused < 1 || log.connections > o.attempts || holdingPeak > k) {
        std::fprintf(stderr,
                     "the server's log and the sessions held do not add up with the "
                     "clients' attempts and the limit\n");
        rc = 1;
      }
    }
  }
  autoreg::ReplacementFolder::TestHook() = nullptr;
  Fixture("stop", server, k);
  fs::remove_all(dir);
  return rc;
}
