// The real parts every run of this process works with, over the tool's modules: the installed
// invoicing system (kp/), the downloader (ftp/), the registry, the window's thread kept alive
// while the network part runs (desktop/) and the clock. Each module is reached from here only,
// so a change of a module's names touches this one file.
#include "app/tool_services.h"

#include <windows.h>

#include "app/texts.h"
#include "app/year_key.h"
#include "common/registry_write.h"
#include "desktop/run_aside.h"
#include "ftp/downloader.h"
#include "kp/invoicing_system.h"
#include "net/socket.h"

namespace autoreg {
namespace {

// The invoicing system a run reads, over the installed system start-up made.
class InstalledSystemReader : public InvoicingSystemReader {
 public:
  explicit InstalledSystemReader(const InvoicingSystem& system) : system_(system) {}
  std::string ProgramDirectory() override { return system_.ProgramDirectory(); }
  TaxpayerIdentity ReadTaxpayer() override {
    const std::optional<TaxpayerIdentity> status = system_.ReadSystemStatus();
    return CheckTaxpayerIdentity(status);
  }

 private:
  const InvoicingSystem& system_;
};

// The downloader a run uses, over the process-wide FTP client: the run's options go with each
// exchange, every line of it goes to the run's record, and its failures are the run's.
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
    } catch (const net::ExchangeCancelled&) {
      throw Failure(Stage::Cancelled, app_texts::kCancelled);
    }
  }

  FtpDownloader& ftp_;
};

// The year under HKLM, as the invoicing system reads it.
class RegistryYears : public YearStore {
 public:
  void WriteYear(const std::string& year) override {
    WriteRegString(kYearKey, kYearValue, year, RootKey::LocalMachine);
  }
};

// The network part on a thread of its own while the window's thread pumps (RunAside).
class Aside : public AsideRunner {
 public:
  explicit Aside(RunStop& runStop) : runStop_(runStop) {}
  void Run(const std::function<void()>& work, const std::function<void()>& stop) override {
    RunAside(runStop_, work, stop);
  }

 private:
  RunStop& runStop_;
};

class LocalCalendar : public Calendar {
 public:
  int CurrentYear() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wYear;
  }
};

}  // namespace

ToolServices::ToolServices(const ToolOptions& options, FtpDownloader& ftp,
                           const InvoicingSystem& invoicingSystem, BusyCursor& cursor,
                           RunStop& stop)
    : invoicingSystem_(std::make_unique<InstalledSystemReader>(invoicingSystem)),
      downloader_(std::make_unique<DownloaderOverFtp>(ftp)),
      years_(std::make_unique<RegistryYears>()),
      calendar_(std::make_unique<LocalCalendar>()),
      aside_(std::make_unique<Aside>(stop)),
      run_(std::make_unique<RunServices>(RunServices{options, *invoicingSystem_, *downloader_,
                                                     *years_, *calendar_, *aside_, stop})),
      cursor_(cursor) {}

ToolServices::~ToolServices() = default;

}  // namespace autoreg
