// Downloads a 256 MiB file from a real FTP server on loopback (pyftpdlib, our test server)
// with our client and with curl in active mode, in turns, and prints the times, their ratio
// and our peak memory. A benchmark: it prints figures and judges nothing.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ftp/UFtp.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t kFileSize = 256u * 1024 * 1024;
const char kName[] = "QW47TN1234001.MZQD";

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

void MakeFile(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  std::vector<char> block(1024 * 1024);
  uint32_t x = 2463534242u;
  for (size_t done = 0; done < kFileSize; done += block.size()) {
    for (char& c : block) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      c = static_cast<char>(x);
    }
    out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
}

pid_t Spawn(const std::vector<std::string>& args, int stdoutFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Starts the server and returns its port (0 on failure), reading its "ready" line.
uint16_t StartServer(const fs::path& root, pid_t* pid) {
  int fds[2];
  if (pipe(fds) != 0) return 0;
  *pid = Spawn(
      {AUTOREG_PYTHON, AUTOREG_FTPSERVER_SCRIPT, "--address", "127.0.0.1", "--port", "0", "--root",
       root.string(), "--user", "bench", "--password", "bench", "--lifetime", "900"},
      fds[1]);
  close(fds[1]);
  std::string out;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (out.find('\n') == std::string::npos && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buf[256];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fds[0]);
  unsigned a, b, c, d, port = 0;
  if (std::sscanf(out.c_str(), "ready %u.%u.%u.%u %u", &a, &b, &c, &d, &port) != 5) return 0;
  return static_cast<uint16_t>(port);
}

long PeakRssKiB() {
  rusage ru;
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

bool SameSize(const fs::path& p) { return fs::exists(p) && fs::file_size(p) == kFileSize; }

}  // namespace

int main() {
  const fs::path dir =
      fs::temp_directory_path() / ("autoreg-ftp-bench-" + std::to_string(getpid()));
  fs::create_directories(dir / "root");
  fs::create_directories(dir / "ours");
  fs::create_directories(dir / "curl");
  std::printf("making a %zu MiB file...\n", kFileSize >> 20);
  MakeFile(dir / "root" / kName);

  pid_t server = -1;
  const uint16_t port = StartServer(dir / "root", &server);
  if (port == 0) {
    std::fprintf(stderr, "the FTP server did not start\n");
    fs::remove_all(dir);
    return 1;
  }
  const long rssBefore = PeakRssKiB();
  double ours = 1e9, curl = 1e9;
  bool ok = true;
  for (int round = 0; round < 2; ++round) {
    auto start = Clock::now();
    autoreg::TFtp ftp;
    ftp.Ftp().Port = port;
    // Far beyond any registration file: the throughput is measured, not the limit.
    ftp.MaxFileSize = kFileSize;
    try {
      // The tool's paths are Windows paths: the name follows the last backslash.
      ftp.Download("127.0.0.1", "bench", "bench", (dir / "ours").string() + "\\" + kName,
                   "not found");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "our download failed: %s\n", e.what());
      ok = false;
      break;
    }
    ours = std::min(ours, Seconds(start));
    ok = ok && SameSize(dir / "ours" / kName);

    start = Clock::now();
    const std::string url = "ftp://bench:bench@127.0.0.1:" + std::to_string(port) + "/" + kName;
    const pid_t c = Spawn(
        {"/usr/bin/curl", "-s", "--ftp-port", "-", "-o", (dir / "curl" / kName).string(), url}, -1);
    int status = 0;
    waitpid(c, &status, 0);
    curl = std::min(curl, Seconds(start));
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 && SameSize(dir / "curl" / kName);
  }
  const long rssAfter = PeakRssKiB();
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "a download failed or came out short\n");
    return 1;
  }
  std::printf("256 MiB over loopback, best of 2 each:\n");
  std::printf("  ours  %.3f s (%.0f MiB/s)\n", ours, 256 / ours);
  std::printf("  curl  %.3f s (%.0f MiB/s)\n", curl, 256 / curl);
  std::printf("  ratio ours/curl %.2f\n", ours / curl);
  std::printf("  our peak memory (whole process) %.1f MiB; %.1f MiB before the downloads\n",
              rssAfter / 1024.0, rssBefore / 1024.0);
  return 0;
}
