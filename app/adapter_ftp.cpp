// The downloader a run uses, over the process-wide FTP client: the run's options go with each
// exchange, every line of it goes to the run's record, and its failures are the run's.
#include "app/adapters.h"
#include "app/texts.h"
#include "ftp/downloader.h"
#include "net/socket.h"

namespace autoreg {
namespace {

class DownloaderOverFtp : public Downloader {
 public:
  explicit DownloaderOverFtp(FtpDownloader& ftp) : ftp_(ftp) {}

  DataMode Download(const FtpOptions& options, const std::string& localPath,
                    const std::string& notFoundText, RunRecord& trace) override {
    Exchange([&] { ftp_.Download(options, localPath, notFoundText, Tracing(trace)); });
    return {ftp_.PassiveUsed(), ftp_.IPv6Used()};
  }

  CheckReport Check(const FtpOptions& options, const std::string& remote,
                    RunRecord& trace) override {
    CheckReport report;
    Exchange([&] { report.listed = ftp_.Check(options, remote, Tracing(trace)); });
    report.foundBySize = ftp_.FoundBy() == FileFoundBy::Size;
    report.dataTested = ftp_.DataConnectionTested();
    report.dataUntestedReason = ftp_.DataUntestedReason();
    report.mode = {ftp_.PassiveUsed(), ftp_.IPv6Used()};
    return report;
  }

  bool LoggedIn() const override { return ftp_.LoggedIn(); }

 private:
  // Every line of the exchange, as it happens, from the thread that runs it.
  static net::FtpTrace Tracing(RunRecord& trace) {
    return [&trace](const std::string& line) { trace.Add(line); };
  }

  template <typename F>
  void Exchange(F&& work) {
    // The downloader's failures are the run's as they are; only the user's cancel is said here.
    try {
      work();
    } catch (const net::ECancelled&) {
      throw Failure(Stage::Cancelled, app_texts::kCancelled);
    }
  }

  FtpDownloader& ftp_;
};

}  // namespace

std::unique_ptr<Downloader> DownloaderOver(FtpDownloader& ftp) {
  return std::make_unique<DownloaderOverFtp>(ftp);
}

}  // namespace autoreg
