// The downloader a run uses, over the process-wide FTP client: the options go in before each
// exchange, every line of it goes to the run's record, and its failures are the run's.
#include "app/adapters.h"
#include "app/texts.h"
#include "common/scoped.h"
#include "ftp/downloader.h"
#include "net/socket.h"

namespace autoreg {
namespace {

class DownloaderOverFtp : public Downloader {
 public:
  explicit DownloaderOverFtp(FtpDownloader& ftp) : ftp_(ftp) {}

  DataMode Download(const FtpOptions& options, const std::string& localPath,
                    const std::string& notFoundText, RunRecord& trace) override {
    Exchange(options, trace, [&] {
      ftp_.Download(options.host, options.user, options.password, localPath, notFoundText);
    });
    return {ftp_.PassiveUsed(), ftp_.IPv6Used()};
  }

  CheckReport Check(const FtpOptions& options, const std::string& remote,
                    RunRecord& trace) override {
    CheckReport report;
    Exchange(options, trace, [&] {
      report.listed = ftp_.Check(options.host, options.user, options.password, remote);
    });
    report.foundBySize = ftp_.FoundBy() == FileFoundBy::Size;
    report.dataTested = ftp_.DataConnectionTested();
    report.dataUntestedReason = ftp_.DataUntestedReason();
    report.mode = {ftp_.PassiveUsed(), ftp_.IPv6Used()};
    return report;
  }

  bool LoggedIn() const override { return ftp_.LoggedIn(); }

 private:
  template <typename F>
  void Exchange(const FtpOptions& options, RunRecord& trace, F&& work) {
    ftp_.SetMode(options.mode);
    ftp_.SetTls(options.tls, options.fingerprint);
    // Every line of the exchange, as it happens, from the thread that runs it.
    ftp_.Ftp().Trace = [&trace](const std::string& line) { trace.Add(line); };
    const ScopeExit untrace([this] { ftp_.Ftp().Trace = nullptr; });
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
