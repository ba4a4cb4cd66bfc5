#include <windows.h>

#include "common/errors.h"
#include "common/registry.h"
#include "common/wide.h"

namespace autoreg {
namespace {

HKEY RootHandle(RootKey root) {
  switch (root) {
    case RootKey::ClassesRoot: return HKEY_CLASSES_ROOT;
    case RootKey::CurrentUser: return HKEY_CURRENT_USER;
    case RootKey::LocalMachine: return HKEY_LOCAL_MACHINE;
    case RootKey::Users: return HKEY_USERS;
  }
  return HKEY_CURRENT_USER;
}

bool BelowSoftware(RootKey root, const std::string& path) {
  if (root != RootKey::LocalMachine) return false;
  std::string p = path;
  while (!p.empty() && p.front() == '\\') p.erase(p.begin());
  return p.size() >= 8 && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, p.c_str(), 8, "SOFTWARE", 8) ==
                              CSTR_EQUAL &&
         (p.size() == 8 || p[8] == '\\');
}

}  // namespace

struct TRegistry::Impl {
  HKEY key = nullptr;
};

TRegistry::TRegistry(uint32_t access) : access_(access), impl_(std::make_unique<Impl>()) {}
TRegistry::~TRegistry() { CloseKey(); }

void TRegistry::SetRootKey(RootKey root) {
  CloseKey();
  root_ = root;
}

bool TRegistry::HasOpenKey() const { return impl_->key != nullptr; }

void TRegistry::CloseKey() {
  if (impl_->key) {
    RegCloseKey(impl_->key);
    impl_->key = nullptr;
  }
}

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
  CloseKey();
  std::string rel = path;
  while (!rel.empty() && rel.front() == '\\') rel.erase(rel.begin());
  while (!rel.empty() && rel.back() == '\\') rel.pop_back();
  const std::wstring wpath = Widen(rel);
  REGSAM sam = access_;
  if (BelowSoftware(root_, rel)) sam |= KEY_WOW64_32KEY;
  HKEY key = nullptr;
  LONG rc;
  if (canCreate) {
    rc = RegCreateKeyExW(RootHandle(root_), wpath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr,
                         &key, nullptr);
  } else {
    rc = RegOpenKeyExW(RootHandle(root_), wpath.c_str(), 0, sam, &key);
  }
  if (rc != ERROR_SUCCESS) return false;
  impl_->key = key;
  return true;
}

std::string TRegistry::ReadString(const std::string& name) {
  if (!impl_->key) return {};
  const std::wstring wname = Widen(name);
  DWORD type = 0, size = 0;
  LONG rc = RegQueryValueExW(impl_->key, wname.c_str(), nullptr, &type, nullptr, &size);
  if (rc != ERROR_SUCCESS) return {};  // no such value
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    throw ERegistryException("Invalid data type for '" + name + "'");
  if (size == 0) return {};
  std::wstring buf((size + 1) / sizeof(wchar_t) + 1, L'\0');
  DWORD got = size;
  rc = RegQueryValueExW(impl_->key, wname.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &got);
  if (rc != ERROR_SUCCESS) return {};
  buf.resize(got / sizeof(wchar_t));
  const size_t nul = buf.find(L'\0');
  if (nul != std::wstring::npos) buf.resize(nul);
  return Narrow(buf);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  const std::wstring wname = Widen(name);
  const std::wstring wvalue = Widen(value);
  LONG rc = ERROR_INVALID_HANDLE;
  if (impl_->key) {
    rc = RegSetValueExW(impl_->key, wname.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(wvalue.c_str()),
                        static_cast<DWORD>((wvalue.size() + 1) * sizeof(wchar_t)));
  }
  if (rc != ERROR_SUCCESS) throw ERegistryException("Failed to set data for '" + name + "'");
}

}  // namespace autoreg
