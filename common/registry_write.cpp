#include "common/registry_write.h"

#include "common/errors.h"

namespace autoreg {

namespace {

// What the user reads when the key cannot be made: the value, not the key's path, which
// tells them nothing.
std::string RegistryWriteFailed(const std::string& name, const std::string& value) {
  return "注册表写入失败：" + name + "；" + value;
}

}  // namespace

void WriteRegString(const std::string& key, const std::string& name, const std::string& value,
                    RootKey root) {
  Registry reg(kKeyAllAccess);
  reg.SetRootKey(root);
  if (!reg.OpenKey(key, true)) throw Exception(RegistryWriteFailed(name, value));
  reg.WriteString(name, value);
  // No explicit flush: closing the key (by the registry object's destructor) is enough.
}

}  // namespace autoreg
