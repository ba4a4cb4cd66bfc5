// What auto mode costs when the server cannot connect back: one download from a server that
// announces the probe's transfer and never connects (as a NAT or a personal firewall makes
// it), in auto mode with its default wait, beside the same download in passive mode. The
// difference is the price of the fallback. A benchmark: it prints figures and judges nothing.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "ftp/downloader.h"
#include "scripted_ftp_server.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Download(autoreg::FtpMode mode, const fs::path& dir) {
  autoreg::testing::ScriptedSession session;
  session.nlst.connect = autoreg::testing::ScriptedTransfer::Connect::Ignore;
  session.retr.data = std::string(64 * 1024, 'x');
  autoreg::testing::ScriptedFtpServer server(session);
  autoreg::FtpOptions options;
  options.host = "127.0.0.1";
  options.port = server.Port();
  options.user = "test";
  options.password = "secret";
  options.mode = mode;
  autoreg::FtpDownloader ftp;
  const auto start = Clock::now();
  ftp.Download(options, dir.string() + "\\QW47TN1234001.MZQD", "not found");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  const fs::path dir = fs::temp_directory_path() / "autoreg-auto-fallback-bench";
  fs::create_directories(dir);
  try {
    const double passive = Download(autoreg::FtpMode::Passive, dir);
    const double autoMode = Download(autoreg::FtpMode::Auto, dir);
    std::printf("a server that cannot connect back, 64 KiB file:\n");
    std::printf("  passive %.3f s\n  auto    %.3f s (waits %d ms for the connection first)\n",
                passive, autoMode, autoreg::kAutoAcceptTimeoutMs);
    std::printf("  fallback cost %.3f s\n", autoMode - passive);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "download failed: %s\n", e.what());
    fs::remove_all(dir);
    return 1;
  }
  fs::remove_all(dir);
  return 0;
}
