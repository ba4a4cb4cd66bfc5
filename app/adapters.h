// The real parts a run works with, over the tool's modules: the invoicing system (kp/), the
// downloader (ftp/) and the desktop's registry, window thread and busy signs (desktop/). Each
// module is used from one file only (adapter_kp.cpp, adapter_ftp.cpp, adapter_desktop.cpp),
// so a change of a module's names touches one small file. Windows only.
#pragma once

#include <memory>
#include <string>

#include "app/update/update_run.h"

namespace autoreg {

class ApplicationWindow;
class BusyCursor;
class InvoicingSystem;
class FtpDownloader;

// Over the process-wide objects, which start-up hands in.
std::unique_ptr<InvoicingSystemReader> InvoicingSystemReaderOver(const InvoicingSystem& system);
std::unique_ptr<Downloader> DownloaderOver(FtpDownloader& ftp);

// The year under HKLM, as the invoicing system reads it.
std::unique_ptr<YearStore> RegistryYearStore();
// The network part on a thread of its own while the window's thread pumps (RunAside).
std::unique_ptr<AsideRunner> WindowThreadAside();

// The executable's version, as the window caption and the log show it.
std::string ToolVersion();

// A box with the run's news (success, or the cancel the user asked for), owned by app's window.
void ShowNotice(ApplicationWindow& app, const std::string& text);

// The banner (owned by app's window) and the hourglass of a run from the window, up while it
// lives. A banner that cannot come up takes the hourglass with it: nothing stays behind. Both
// are down before the destructor returns, so before any box of the run's end.
class BusySigns {
 public:
  BusySigns(ApplicationWindow& app, const std::string& banner, BusyCursor& cursor);
  ~BusySigns();
  BusySigns(const BusySigns&) = delete;
  BusySigns& operator=(const BusySigns&) = delete;

 private:
  BusyCursor& cursor_;
};

}  // namespace autoreg
