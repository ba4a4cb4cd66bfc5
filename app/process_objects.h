// The objects that live as long as the process: the program's cursor, the run's stop, the FTP
// client, the busy cursor and the invoicing system's access, made by the program's entry in
// that order and freed in reverse, and handed to whatever uses them. Nothing else holds them.
// Windows only.
#pragma once

#include <functional>
#include <memory>

#include "common/scoped.h"
#include "desktop/busy_cursor.h"
#include "desktop/run_stop.h"
#include "ftp/downloader.h"
#include "kp/invoicing_system.h"
#include "ui/program_cursor.h"

namespace autoreg {

// Members are made in the order they are declared and destroyed in the reverse one, so a
// failure making one frees those already made, newest first.
struct ProcessObjects {
  // The downloader's limits are production's; a test may shorten them.
  explicit ProcessObjects(const FtpLimits& ftpLimits = {}) : ftp(ftpLimits) {}

  // What every window of the program shows while it is not Default: first, as the busy
  // cursor, the invoicing system and the application window set or show it.
  ProgramCursor cursor;
  // The one run that may be going and what the user asked of it: the window, the runs and
  // the application window (Windows ending the session) share it.
  RunStop runStop;
  FtpDownloader ftp;
  BusyCursor busyCursor{cursor};
  // COM on the window's thread, for the shell's handlers the help link reaches; up before the
  // invoicing system's access and down after it, as it has always been.
  ComInit com{COINIT_APARTMENTTHREADED};
  InvoicingSystem invoicingSystem{cursor};
};

// How start-up makes them: the real ones, or (tests) a maker that fails.
using MakeProcessObjects = std::function<std::unique_ptr<ProcessObjects>()>;
std::unique_ptr<ProcessObjects> MakeRealProcessObjects();

}  // namespace autoreg
