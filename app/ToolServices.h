// The real parts every run of this process works with, made once by start-up after the
// modules are up, and handed to the window and the command line. Windows only.
#pragma once

#include <memory>

#include "update/tool_options.h"
#include "update/update_run.h"

namespace autoreg {

class ToolServices {
 public:
  // options: read by start-up; it must outlive this.
  explicit ToolServices(const ToolOptions& options);
  ~ToolServices();
  ToolServices(const ToolServices&) = delete;
  ToolServices& operator=(const ToolServices&) = delete;

  const RunServices& Run() const { return *run_; }

 private:
  std::unique_ptr<InvoicingSystemReader> invoicingSystem_;
  std::unique_ptr<Downloader> downloader_;
  std::unique_ptr<YearStore> years_;
  std::unique_ptr<Calendar> calendar_;
  std::unique_ptr<AsideRunner> aside_;
  std::unique_ptr<RunServices> run_;
};

}  // namespace autoreg
