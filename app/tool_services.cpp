#include "app/tool_services.h"

#include <windows.h>

#include "app/adapters.h"

namespace autoreg {
namespace {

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
                           const InvoicingSystem& invoicingSystem, BusyCursor& cursor)
    : invoicingSystem_(InvoicingSystemReaderOver(invoicingSystem)),
      downloader_(DownloaderOver(ftp)),
      years_(RegistryYearStore()),
      calendar_(std::make_unique<LocalCalendar>()),
      aside_(WindowThreadAside()),
      run_(std::make_unique<RunServices>(
          RunServices{options, *invoicingSystem_, *downloader_, *years_, *calendar_, *aside_})),
      cursor_(cursor) {}

ToolServices::~ToolServices() = default;

}  // namespace autoreg
