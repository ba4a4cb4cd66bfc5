#include "app/ToolServices.h"

#include <windows.h>

#include "app/adapters.h"

namespace autoreg {
namespace {

class LocalCalendar : public Calendar {
 public:
  // Local time, so the year turns at local midnight rather than UTC.
  int CurrentYear() override {
    SYSTEMTIME now;
    GetLocalTime(&now);
    return now.wYear;
  }
};

}  // namespace

ToolServices::ToolServices(const ToolOptions& options)
    : invoicingSystem_(InvoicingSystemOfModules()),
      downloader_(DownloaderOfModules()),
      years_(RegistryYearStore()),
      calendar_(std::make_unique<LocalCalendar>()),
      aside_(WindowThreadAside()),
      run_(std::make_unique<RunServices>(
          RunServices{options, *invoicingSystem_, *downloader_, *years_, *calendar_, *aside_})) {}

ToolServices::~ToolServices() = default;

}  // namespace autoreg
