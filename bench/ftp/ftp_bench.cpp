// Downloads a 256 MiB file from a real FTP server on loopback (pyftpdlib, our test server)
// with our client and with curl in active mode, in turns, and prints the times, their ratios
// and our peak memory. A benchmark: it prints figures and judges nothing.
//
// Our download flushes the file to the disk before it puts it in place; curl does not. So
// each is set against its like: ours against curl followed by a flush of curl's file (open,
// fsync, close, timed with curl as one figure), and ours with the flush skipped against curl
// alone. For that figure this program's own fsync, which the downloader linked into it calls
// in place of the system's, does nothing: the downloader itself is the tool's, unchanged.
//
//   ftp_bench [ROUNDS]   default 5; min and median of each figure. The files are written in
//                        the temporary directory (TMPDIR), whose file system is named.
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ftp/downloader.h"

extern char** environ;

namespace {
std::atomic<bool> gSkipFlush{false};
}  // namespace

// Every fsync of this program, the downloader's included, comes here: the system's own unless
// a figure of ours without the flush is being taken.
extern "C" int fsync(int fd) {
  if (gSkipFlush) return 0;
  return static_cast<int>(syscall(SYS_fsync, fd));
}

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

std::string FileSystem(const fs::path& p) {
  struct statfs st;
  if (statfs(p.c_str(), &st) != 0) return "unknown";
  switch (static_cast<unsigned long>(st.f_type)) {
    case 0xEF53:
      return "ext4 (or ext2/3)";
    case 0x01021994:
      return "tmpfs";
    case 0x58465342:
      return "xfs";
    case 0x9123683E:
      return "btrfs";
    case 0x794C7630:
      return "overlayfs";
    default: {
      char hex[32];
      std::snprintf(hex, sizeof hex, "type 0x%lx", static_cast<unsigned long>(st.f_type));
      return hex;
    }
  }
}

int Cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

struct Figure {
  std::vector<double> seconds;
  double Min() const { return *std::min_element(seconds.begin(), seconds.end()); }
  double Median() const {
    std::vector<double> s = seconds;
    std::sort(s.begin(), s.end());
    const size_t n = s.size();
    return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  if (rounds <= 0) {
    std::fprintf(stderr, "usage: ftp_bench [ROUNDS]\n");
    return 2;
  }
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
  const fs::path oursFile = dir / "ours" / kName, curlFile = dir / "curl" / kName;
  const long rssBefore = PeakRssKiB();
  Figure ours, oursNoFlush, curl, curlFlush;
  bool ok = true;
  // Each download starts from the same state: no earlier file in its place and nothing of
  // an earlier download still waiting to be written, which the next one's flush would pay
  // for.
  const auto fresh = [&] {
    fs::remove(oursFile);
    fs::remove(curlFile);
    sync();
  };
  const auto runOurs = [&](bool flush, Figure& into) {
    fresh();
    gSkipFlush = !flush;
    const auto start = Clock::now();
    autoreg::FtpOptions options;
    options.host = "127.0.0.1";
    options.port = port;
    options.user = "bench";
    options.password = "bench";
    // Far beyond any registration file: the throughput is measured, not the limit.
    autoreg::FtpLimits limits;
    limits.maxFileSize = kFileSize;
    autoreg::FtpDownloader ftp(limits);
    try {
      // The tool's paths are Windows paths: the name follows the last backslash.
      ftp.Download(options, (dir / "ours").string() + "\\" + kName, "not found");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "our download failed: %s\n", e.what());
      ok = false;
    }
    into.seconds.push_back(Seconds(start));
    gSkipFlush = false;
    ok = ok && SameSize(oursFile);
  };
  const auto runCurl = [&] {
    fresh();
    const auto start = Clock::now();
    const std::string url = "ftp://bench:bench@127.0.0.1:" + std::to_string(port) + "/" + kName;
    const pid_t c =
        Spawn({"/usr/bin/curl", "-s", "--ftp-port", "-", "-o", curlFile.string(), url}, -1);
    int status = 0;
    if (c < 0 || waitpid(c, &status, 0) != c) status = -1;
    curl.seconds.push_back(Seconds(start));
    // What our download does after its last byte, done to curl's file.
    const int fd = open(curlFile.c_str(), O_RDONLY | O_CLOEXEC);
    ok = ok && fd >= 0 && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    curlFlush.seconds.push_back(Seconds(start));
    ok = ok && WIFEXITED(status) && WEXITSTATUS(status) == 0 && SameSize(curlFile);
  };
  // The order turns from round to round, so that none of the three always comes first.
  for (int round = 0; round < rounds && ok; ++round)
    for (int i = 0; i < 3 && ok; ++i) switch ((round + i) % 3) {
        case 0:
          runOurs(true, ours);
          break;
        case 1:
          runOurs(false, oursNoFlush);
          break;
        default:
          runCurl();
          break;
      }
  const long rssAfter = PeakRssKiB();
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  const std::string fileSystem = FileSystem(dir);
  fs::remove_all(dir);
  if (!ok) {
    std::fprintf(stderr, "a download failed or came out short\n");
    return 1;
  }
  const auto show = [](const char* what, const Figure& f) {
    std::printf("  %-40s min %.3f s (%.0f MiB/s), median %.3f s\n", what, f.Min(), 256 / f.Min(),
                f.Median());
  };
  const auto ratio = [](const char* what, const Figure& a, const Figure& b) {
    std::printf("  %-40s min %.2f, median %.2f\n", what, a.Min() / b.Min(),
                a.Median() / b.Median());
  };
  std::printf("256 MiB over loopback to %s, %d rounds, %d cores:\n", fileSystem.c_str(), rounds,
              Cores());
  show("ours (flushed, then renamed)", ours);
  show("curl, then a flush of its file", curlFlush);
  show("ours with the flush skipped", oursNoFlush);
  show("curl", curl);
  ratio("ours / (curl, then flush)", ours, curlFlush);
  ratio("ours without flush / curl", oursNoFlush, curl);
  ratio("ours / curl (unlike: only ours flushes)", ours, curl);
  std::printf("  our peak memory (whole process) %.1f MiB; %.1f MiB before the downloads\n",
              rssAfter / 1024.0, rssBefore / 1024.0);
  return 0;
}
