#include "app/renewal_state_win.h"

#include <windows.h>

#include <exception>

#include "app/year_key.h"
#include "common/registry.h"
#include "common/wide.h"

namespace autoreg {
namespace {

class InstalledState : public RenewalState {
 public:
  std::string RecordedYear() override {
    try {
      Registry registry(kKeyRead);
      registry.SetRootKey(RootKey::LocalMachine);
      if (!registry.OpenKey(kYearKey, false)) return "";
      return registry.ReadString(kYearValue);
    } catch (const std::exception&) {
      return "";  // a value of another type is no year we wrote
    }
  }
  // Only the attributes: nothing is opened, so a link or a device there opens nothing.
  bool FileIsThere(const std::string& path) override {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Widen(path).c_str(), GetFileExInfoStandard, &data)) return false;
    if (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
      return false;
    return data.nFileSizeLow != 0 || data.nFileSizeHigh != 0;
  }
};

}  // namespace

std::unique_ptr<RenewalState> InstalledRenewalState() { return std::make_unique<InstalledState>(); }

}  // namespace autoreg
