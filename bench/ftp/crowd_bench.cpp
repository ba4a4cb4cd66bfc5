// Many PCs, one server: N simulated clients (threads, each with the real TFtp and FTP session)
// start within one second against vsftpd on loopback that admits K clients at once
// (max_clients=K; the next is answered 421), once with one attempt each and once with the
// scheduled run's retry policy, its waits scaled down. The most connections the server held at
// once is counted from the system's TCP table. A benchmark: it prints figures and judges
// nothing.
//
//   crowd_bench [N [K [SCALE]]]   defaults 500, 20, 15 (waits and bound divided by SCALE)
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ftp/UFtp.h"
#include "ftp/retry_policy.h"
#include "net/run_deadline.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kName[] = "QW47TN91110108MA01ABCD2X012.MZQD";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The connections the server holds at once, as the system's table of TCP connections shows
// them (/proc/net/tcp, established, local port the server's), looked at every 2 ms. The
// clients connect to the server directly: a relay in front would change what they meet
// (the server's full backlog, its 421).
class ConnectionCounter {
 public:
  explicit ConnectionCounter(uint16_t port) : port_(port) {
    watching_ = std::thread([this] {
      while (!stop_) {
        const int n = Count();
        for (int p = peak_; n > p && !peak_.compare_exchange_weak(p, n);) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~ConnectionCounter() {
    stop_ = true;
    watching_.join();
  }
  void Reset() { peak_ = 0; }
  int Peak() const { return peak_; }

 private:
  int Count() const {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the heading
    int n = 0;
    unsigned localPort = 0, state = 0;
    char local[64], remote[64];
    while (std::getline(table, line))
      if (std::sscanf(line.c_str(), "%*d: %63s %63s %x", local, remote, &state) == 3 &&
          std::sscanf(std::strchr(local, ':') + 1, "%x", &localPort) == 1 && localPort == port_ &&
          state == 1)
        ++n;
    return n;
  }

  uint16_t port_;
  std::atomic<bool> stop_{false};
  std::atomic<int> peak_{0};
  std::thread watching_;
};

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
      autoreg::TFtp ftp;
      ftp.SetMode(autoreg::TFtpMode::Passive);
      ftp.Ftp().Port = port;
      // Every time limit on the same scale as the waits and the bound (a reply in 4 s
      // instead of 60), so that a connection left in a full backlog costs what it would.
      autoreg::net::FtpSession& session = ftp.Ftp();
      for (int* limit : {&session.ConnectTimeout, &session.ReplyTimeout, &session.AcceptTimeout,
                         &session.ReadTimeout, &session.StallWindow})
        *limit /= scale;
      const auto once = [&] {
        ++attempts;
        ftp.Download("127.0.0.1", "anonymous", "", mine.string() + "\\" + kName, "not found");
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
                const auto* f = dynamic_cast<const autoreg::EFtpFailure*>(&e);
                return f && f->Transient;
              },
              nullptr);
        } else {
          once();
        }
      } catch (const std::exception& e) {
        std::string text = e.what();
        const auto* failure = dynamic_cast<const autoreg::EFtpFailure*>(&e);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
        text = text.substr(text.find_last_of("\r\n") + 1) +
               (failure && failure->Transient ? " (transient)" : " (final)");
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
  if (n <= 0 || k <= 0) {
    std::fprintf(stderr, "usage: crowd_bench [N [K [SCALE]]]\n");
    return 2;
  }
  // Each client holds a control and a data socket, the relay two more per client.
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
  std::ifstream portFile(server / "port");
  int serverPort = 0;
  portFile >> serverPort;
  int rc = 0;
  {
    ConnectionCounter counter(static_cast<uint16_t>(serverPort));
    std::printf(
        "%d clients starting within 1 s, vsftpd on 127.0.0.1 admitting %d (max_clients), "
        "a 4 KiB file in passive mode\n",
        n, k);
    std::printf(
        "time scaled by 1/%d: the retry policy's first wait up to %.3g s (15 s in the tool), "
        "cap %.3g s (120 s), bound %.3g s (300 s); the session's time limits too (a reply "
        "within %.3g s instead of 60)\n",
        scale, Seconds(autoreg::kScheduledBackoff.first) / scale,
        Seconds(autoreg::kScheduledBackoff.cap) / scale, Seconds(autoreg::net::kRunBound) / scale,
        60.0 / scale);
    for (const bool retry : {false, true}) {
      counter.Reset();
      const Outcome o = Crowd(n, static_cast<uint16_t>(serverPort), dir, retry, scale);
      std::printf(
          "%-14s N=%d K=%d finished=%d last finished at %.2f s, attempts=%ld, "
          "server's peak connections=%d\n",
          retry ? "with retries:" : "one attempt:", n, k, o.finished, o.last, o.attempts,
          counter.Peak());
      for (const auto& [text, count] : o.failures)
        std::printf("    %d did not finish: %s\n", count, text.c_str());
      if (o.finished == 0) rc = 1;
    }
  }
  Fixture("stop", server, k);
  fs::remove_all(dir);
  return rc;
}
