// UJCommon: the tool's desktop utilities.
#pragma once

#include <cstdint>
#include <string>

#include "common/registry.h"
#include "common/text.h"  // ZeroPad

namespace autoreg {

// --- Message boxes (Windows) ---
// Kind 0: "信息", OK, information icon; kind 1: "询问", Yes/No with No the default, question
// icon; both on top of all windows and modal for the whole program. Returns the button's
// code (IDOK 1, IDYES 6, IDNO 7), or -1 for any other kind, without showing anything.
int32_t ShowMsg(const std::string& text, int32_t kind);

// --- Registry ---
// Writes a REG_SZ value below root, creating the key path as needed (full access). Fails
// with Exception "注册表写入失败：<name>；<value>" when the key can be neither opened nor
// created, and with the registry object's "Failed to set data for '<name>'" when the value
// cannot be set.
void WriteRegString(const std::string& key, const std::string& name, const std::string& value,
                    RootKey root);

// --- Version text (Windows) ---
// The running executable's FileVersion string from the string table named by the first entry
// of its translation list; "" when any of that is missing.
std::string GetFileVersionString();
// The version block's first translation as 8 upper-case hex digits (language, code page),
// e.g. "080403A8"; "" when the block has no translation list.
std::string GetVersionTranslation(const void* versionBlock);
// The same for a given file (the executable for GetFileVersionString); tests use it.
std::string GetFileVersionStringOf(const std::string& path);

// --- Busy cursor ---
class TJCursor {
 public:
  TJCursor() = default;
  // Hourglass on; the count goes up by one.
  void BeginWait();
  // The count goes down by one; the default cursor comes back at zero or below. The count is
  // not held at zero.
  void EndWait();
  int32_t WaitCount() const { return FWaitCount; }

 private:
  int32_t FWaitCount = 0;
};

extern TJCursor* BusyCursor;

// Module hooks: create BusyCursor unless it exists; free it and clear the reference.
void UJCommon_Initialize();
void UJCommon_Finalize();

}  // namespace autoreg
