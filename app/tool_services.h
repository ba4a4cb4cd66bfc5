// The real parts every run of this process works with, made once by start-up over the
// process-wide objects, and handed to the window and the command line. Windows only.
#pragma once

#include <memory>

#include "app/update/tool_options.h"
#include "app/update/update_run.h"

namespace autoreg {

class BusyCursor;
class InvoicingSystem;
class FtpDownloader;
class RunStop;

class ToolServices {
 public:
  // options: read by start-up; it, and the process-wide objects (the FTP client, the
  // installed invoicing system, the busy cursor, the run's stop), must outlive this.
  ToolServices(const ToolOptions& options, FtpDownloader& ftp,
               const InvoicingSystem& invoicingSystem, BusyCursor& cursor, RunStop& stop);
  ~ToolServices();
  ToolServices(const ToolServices&) = delete;
  ToolServices& operator=(const ToolServices&) = delete;

  const RunServices& Run() const { return *run_; }
  // The hourglass a run from the window shows.
  BusyCursor& Cursor() const { return cursor_; }

 private:
  std::unique_ptr<InvoicingSystemReader> invoicingSystem_;
  std::unique_ptr<Downloader> downloader_;
  std::unique_ptr<YearStore> years_;
  std::unique_ptr<Calendar> calendar_;
  std::unique_ptr<AsideRunner> aside_;
  std::unique_ptr<RunServices> run_;
  BusyCursor& cursor_;
};

}  // namespace autoreg
