// One download as the tool makes it (FtpDownloader, in the mode given), for the network-namespace
// tests: run inside the PC's namespace against a server behind a firewall or a router. Prints
// what came of it on one line and exits 0 when the file came, 1 when it did not.
//   field_download HOST PORT USER PASSWORD MODE LOCALFILE WAIT_MS
// WAIT_MS shortens the wait for the server's data connection (and auto's before it turns
// passive), so that a connect-back that never comes costs seconds, not a minute; the way the
// downloader waits and judges is its own.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ftp/downloader.h"
#include "ftp/retry_policy.h"

int main(int argc, char** argv) {
  using namespace autoreg;
  if (argc != 8) {
    std::fprintf(stderr, "usage: field_download HOST PORT USER PASSWORD MODE LOCALFILE WAIT_MS\n");
    return 2;
  }
  const std::string mode = argv[5];
  FtpOptions options;
  options.host = argv[1];
  options.port = static_cast<uint16_t>(std::atoi(argv[2]));
  options.user = argv[3];
  options.password = argv[4];
  options.mode = mode == "auto"      ? FtpMode::Auto
                 : mode == "passive" ? FtpMode::Passive
                                     : FtpMode::Active;
  const int wait = std::atoi(argv[7]);
  FtpLimits limits;
  limits.acceptTimeout = wait;
  limits.autoAcceptTimeout = wait;
  FtpDownloader ftp(limits);
  const auto began = std::chrono::steady_clock::now();
  const auto seconds = [&] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  };
  try {
    // The exchange on stderr, for a case that went wrong.
    ftp.Download(options, argv[6], "not found",
                 [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    std::printf("ok passive=%d seconds=%.1f\n", ftp.PassiveUsed() ? 1 : 0, seconds());
    return 0;
  } catch (const Failure& e) {
    std::string text = e.what();
    for (char& c : text)
      if (c == '\r' || c == '\n') c = ' ';
    std::printf("failed stage=%s code=%d transient=%d seconds=%.1f text=%s\n",
                e.Where() == Stage::Connection ? "connection" : "other", e.Code(),
                e.Transient() ? 1 : 0, seconds(), text.c_str());
    return 1;
  }
}
