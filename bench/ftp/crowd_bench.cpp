// Many PCs, one server: N simulated clients (threads, each with the real TFtp and FTP session)
// start within one second against vsftpd on loopback that admits K clients at once
// (max_clients=K; the next is answered 421), once with one attempt each and once with the
// scheduled run's retry policy, its waits scaled down. A small relay in front of the server
// counts the connections it saw at once and the sessions it admitted (greeted with 220) at
// once. A benchmark: it prints figures and judges nothing.
//
//   crowd_bench [N [K [SCALE]]]   defaults 500, 20, 15 (waits and bound divided by SCALE)
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "ftp/UFtp.h"
#include "ftp/retry_policy.h"
#include "net/socket.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using autoreg::net::Socket;

const char kName[] = "QW47TN91110108MA01ABCD2X012.MZQD";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The server's connections as it sees them: each client's control connection goes through
// here to vsftpd, one thread per connection.
class CountingRelay {
 public:
  explicit CountingRelay(uint16_t serverPort)
      : serverPort_(serverPort),
        listener_(Socket::Listen(autoreg::net::Endpoint{0x7F000001, 0}, 1024)) {
    accepting_ = std::thread([this] { Accept(); });
  }
  ~CountingRelay() {
    stop_ = true;
    accepting_.join();
    for (std::thread& t : pipes_) t.join();
  }
  uint16_t Port() const { return listener_.LocalEndpoint().port; }
  void Reset() { peakOpen_ = peakAdmitted_ = 0; }
  int PeakOpen() const { return peakOpen_; }
  int PeakAdmitted() const { return peakAdmitted_; }

 private:
  static void Raise(std::atomic<int>& now, std::atomic<int>& peak) {
    const int n = ++now;
    for (int p = peak; n > p && !peak.compare_exchange_weak(p, n);) {
    }
  }

  void Accept() {
    while (!stop_) {
      if (Socket::WaitReadable(&listener_, nullptr, 100) != 1) continue;
      Socket client = listener_.Accept(1000);
      Socket server;
      try {
        server = Socket::ConnectTo(autoreg::net::Endpoint{0x7F000001, serverPort_}, 5000);
      } catch (const std::exception&) {
        continue;  // the client sees its connection closed
      }
      pipes_.emplace_back(
          [this, c = std::move(client), s = std::move(server)]() mutable { Pipe(c, s); });
    }
  }

  void Pipe(Socket& client, Socket& server) {
    Raise(open_, peakOpen_);
    bool greeted = false, admitted = false;
    char buffer[16384];
    pollfd fds[2] = {{client.Native(), POLLIN, 0}, {server.Native(), POLLIN, 0}};
    while (!stop_) {
      if (poll(fds, 2, 100) <= 0) continue;
      const bool fromServer = fds[1].revents != 0;
      Socket& from = fromServer ? server : client;
      Socket& to = fromServer ? client : server;
      if ((fromServer ? fds[1] : fds[0]).revents == 0) continue;
      const ssize_t n = recv(from.Native(), buffer, sizeof buffer, 0);
      if (n <= 0) break;
      if (fromServer && !greeted) {
        greeted = true;
        admitted = n >= 3 && std::string(buffer, 3) == "220";
        if (admitted) Raise(admitted_, peakAdmitted_);
      }
      if (send(to.Native(), buffer, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    if (admitted) --admitted_;
    --open_;
    client.Close();
    server.Close();
  }

  uint16_t serverPort_;
  Socket listener_;
  std::atomic<bool> stop_{false};
  std::thread accepting_;
  std::vector<std::thread> pipes_;
  std::atomic<int> open_{0}, peakOpen_{0}, admitted_{0}, peakAdmitted_{0};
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
};

Outcome Crowd(int n, uint16_t port, const fs::path& dir, bool retry, int scale) {
  const autoreg::Backoff backoff{autoreg::kScheduledBackoff.first / scale,
                                 autoreg::kScheduledBackoff.cap / scale};
  std::atomic<int> finished{0};
  std::atomic<long> attempts{0};
  std::mutex mutex;
  Clock::time_point lastDone{};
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
      const auto once = [&] {
        ++attempts;
        ftp.Download("127.0.0.1", "anonymous", "", mine.string() + "\\" + kName, "not found");
      };
      try {
        if (retry) {
          RealEnvironment env;
          autoreg::RetryPolicy policy(
              backoff, env, Clock::now() + autoreg::Milliseconds(autoreg::kRetryRunBound) / scale,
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
      } catch (const std::exception&) {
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
    CountingRelay relay(static_cast<uint16_t>(serverPort));
    std::printf(
        "%d clients starting within 1 s, vsftpd on 127.0.0.1 admitting %d (max_clients), "
        "a 4 KiB file in passive mode\n",
        n, k);
    std::printf(
        "retry policy scaled by 1/%d: first wait up to %.3g s (15 s in the tool), cap %.3g s "
        "(120 s), bound %.3g s (300 s)\n",
        scale, Seconds(autoreg::kScheduledBackoff.first) / scale,
        Seconds(autoreg::kScheduledBackoff.cap) / scale, Seconds(autoreg::kRetryRunBound) / scale);
    for (const bool retry : {false, true}) {
      relay.Reset();
      const Outcome o = Crowd(n, relay.Port(), dir, retry, scale);
      std::printf(
          "%-14s N=%d K=%d finished=%d last finished at %.2f s, attempts=%ld, "
          "server's peak connections=%d, peak admitted sessions=%d\n",
          retry ? "with retries:" : "one attempt:", n, k, o.finished, o.last, o.attempts,
          relay.PeakOpen(), relay.PeakAdmitted());
      if (o.finished == 0) rc = 1;
    }
  }
  Fixture("stop", server, k);
  fs::remove_all(dir);
  return rc;
}
