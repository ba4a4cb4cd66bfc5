// The registry where there is none: keys and value names are case-insensitive, like Windows'.
#include <map>
#include <set>

#include "common/errors.h"
#include "common/registry.h"
#include "common/text.h"

namespace autoreg {
namespace {

// One named value; data holds the raw bytes for any type, so embedded NULs survive here.
struct Value {
  uint32_t type;
  std::string data;
};

struct Store {
  std::map<std::string, std::map<std::string, Value>> keys;  // "root|path" -> name -> value
  // KeyIds that OpenKey refuses, whether or not the key exists.
  std::set<std::string> denied;
  bool failWrites = false;
};

// One store shared by every TRegistry object and the MemRegistry functions, built on first use.
// Nothing here locks it.
Store& TheStore() {
  static Store store;
  return store;
}

// Strips backslashes at both ends only: "\Software\App\" becomes "software\app", while a doubled
// one inside stays.
std::string Normalize(const std::string& path) {
  std::string p = AsciiLower(path);
  while (!p.empty() && p.back() == '\\') p.pop_back();
  while (!p.empty() && p.front() == '\\') p.erase(p.begin());
  return p;
}

// The root's number keeps equal paths under different roots apart. The "|" means an id is never
// empty, so an empty openKey can stand for "no key open".
std::string KeyId(RootKey root, const std::string& path) {
  return std::to_string(static_cast<int>(root)) + "|" + Normalize(path);
}

}  // namespace

struct Registry::Impl {
  std::string openKey;  // KeyId of the open key
};

Registry::Registry(uint32_t access) : access_(access), impl_(std::make_unique<Impl>()) {}
Registry::~Registry() { CloseKey(); }
void Registry::SetRootKey(RootKey root) {
  CloseKey();
  root_ = root;
}
bool Registry::HasOpenKey() const { return !impl_->openKey.empty(); }
void Registry::CloseKey() { impl_->openKey.clear(); }

bool Registry::OpenKey(const std::string& path, bool canCreate) {
  CloseKey();
  Store& s = TheStore();
  const std::string id = KeyId(root_, path);
  if (s.denied.count(id)) return false;
  if (!s.keys.count(id)) {
    if (!canCreate) return false;
    // Create every missing key on the way down, like RegCreateKeyEx.
    std::string norm = Normalize(path);
    size_t pos = 0;
    for (;;) {
      pos = norm.find('\\', pos);
      const std::string part = pos == std::string::npos ? norm : norm.substr(0, pos);
      const std::string partId = KeyId(root_, part);
      if (s.denied.count(partId)) return false;
      s.keys[partId];
      if (pos == std::string::npos) break;
      ++pos;
    }
  }
  impl_->openKey = id;
  return true;
}

std::string Registry::ReadString(const std::string& name) {
  if (!HasOpenKey()) return {};
  auto& values = TheStore().keys[impl_->openKey];
  auto it = values.find(AsciiLower(name));
  if (it == values.end()) return {};
  const std::string& d = it->second.data;
  if (d.empty()) return {};
  if (it->second.type != kRegSz && it->second.type != kRegExpandSz)
    throw RegistryError("Invalid data type for '" + name + "'");
  return d.substr(0, d.find('\0'));
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  if (!HasOpenKey() || TheStore().failWrites || (access_ & 0x2) == 0)
    throw RegistryError("Failed to set data for '" + name + "'");
  TheStore().keys[impl_->openKey][AsciiLower(name)] = Value{kRegSz, value};
}

namespace MemRegistry {
void Reset() { TheStore() = Store{}; }
void SetValue(RootKey root, const std::string& path, const std::string& name, uint32_t type,
              const std::string& data) {
  Registry reg;
  reg.SetRootKey(root);
  reg.OpenKey(path, true);
  TheStore().keys[KeyId(root, path)][AsciiLower(name)] = Value{type, data};
}
void SetString(RootKey root, const std::string& path, const std::string& name,
               const std::string& value) {
  SetValue(root, path, name, kRegSz, value);
}
bool GetValue(RootKey root, const std::string& path, const std::string& name, uint32_t* type,
              std::string* data) {
  auto k = TheStore().keys.find(KeyId(root, path));
  if (k == TheStore().keys.end()) return false;
  auto v = k->second.find(AsciiLower(name));
  if (v == k->second.end()) return false;
  if (type) *type = v->second.type;
  if (data) *data = v->second.data;
  return true;
}
bool KeyExists(RootKey root, const std::string& path) {
  return TheStore().keys.count(KeyId(root, path)) > 0;
}
void DenyAccess(RootKey root, const std::string& path) {
  TheStore().denied.insert(KeyId(root, path));
}
void FailWrites(bool fail) { TheStore().failWrites = fail; }
}  // namespace MemRegistry

}  // namespace autoreg
