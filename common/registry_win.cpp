#include <windows.h>

#include "common/errors.h"
#include "common/registry.h"
#include "common/scoped.h"
#include "common/text.h"
#include "common/wide.h"

namespace autoreg {
namespace {

HKEY RootHandle(RootKey root) {
  switch (root) {
    case RootKey::CurrentUser:
      return HKEY_CURRENT_USER;
    case RootKey::LocalMachine:
      return HKEY_LOCAL_MACHINE;
  }
  return HKEY_CURRENT_USER;
}

// path has no leading backslash.
bool BelowSoftware(RootKey root, const std::string& path) {
  // The ninth character decides: "SOFTWARE" and "software\X" match, "SOFTWAREX" does not.
  return root == RootKey::LocalMachine && StartsWithIgnoringAsciiCase(path, "SOFTWARE") &&
         (path.size() == 8 || path[8] == '\\');
}

}  // namespace

struct Registry::Impl {
  RegKey key;
};

Registry::Registry(uint32_t access) : access_(access), impl_(std::make_unique<Impl>()) {}
Registry::~Registry() = default;

void Registry::SetRootKey(RootKey root) {
  CloseKey();
  root_ = root;
}

bool Registry::HasOpenKey() const { return static_cast<bool>(impl_->key); }

void Registry::CloseKey() { impl_->key.reset(); }

bool Registry::OpenKey(const std::string& path, bool canCreate) {
  CloseKey();
  std::string rel = path;
  while (!rel.empty() && rel.front() == '\\') rel.erase(rel.begin());
  while (!rel.empty() && rel.back() == '\\') rel.pop_back();
  const std::wstring wpath = Widen(rel);
  REGSAM sam = access_;
  if (BelowSoftware(root_, rel)) sam |= KEY_WOW64_32KEY;
  RegKey key;
  const LONG rc = canCreate
                      ? RegCreateKeyExW(RootHandle(root_), wpath.c_str(), 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, sam, nullptr, key.put(), nullptr)
                      : RegOpenKeyExW(RootHandle(root_), wpath.c_str(), 0, sam, key.put());
  if (rc != ERROR_SUCCESS) return false;
  impl_->key = std::move(key);
  return true;
}

std::string Registry::ReadString(const std::string& name) {
  if (!impl_->key) return {};
  const std::wstring wname = Widen(name);
  DWORD type = 0, size = 0;
  LONG rc = RegQueryValueExW(impl_->key.get(), wname.c_str(), nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return {};  // no such value
  if (size == 0) return {};            // no data, whatever the type says
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw RegistryError("Invalid data type for '" + name + "'");
  std::wstring buf((size + 1) / sizeof(wchar_t) + 1, L'\0');
  DWORD got = size;
  rc = RegQueryValueExW(impl_->key.get(), wname.c_str(), nullptr, &type,
                        reinterpret_cast<BYTE*>(buf.data()), &got);
  if (rc != ERROR_SUCCESS) return {};
  buf.resize(got / sizeof(wchar_t));
  const size_t nul = buf.find(L'\0');
  if (nul != std::wstring::npos) buf.resize(nul);
  return Narrow(buf);
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  const std::wstring wname = Widen(name);
  const std::wstring wvalue = Widen(value);
  LONG rc = ERROR_INVALID_HANDLE;
  if (impl_->key) {
    rc = RegSetValueExW(impl_->key.get(), wname.c_str(), 0, REG_SZ,
                        reinterpret_cast<const BYTE*>(wvalue.c_str()),
                        static_cast<DWORD>((wvalue.size() + 1) * sizeof(wchar_t)));
  }
  if (rc != ERROR_SUCCESS) throw RegistryError("Failed to set data for '" + name + "'");
}

}  // namespace autoreg
