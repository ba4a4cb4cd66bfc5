// The registry access object: one root key, at most one open key, values read and written
// by name. On Windows it is the real registry; elsewhere an in-process store (MemRegistry)
// that the portable modules' unit tests fill. The real registry's behaviour is tested under
// Wine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace autoreg {

enum class RootKey { CurrentUser, LocalMachine };

// Access masks, with the Windows values.
inline constexpr uint32_t kKeyRead = 0x20019;
inline constexpr uint32_t kKeyAllAccess = 0xF003F;

// Value types, with the Windows values.
inline constexpr uint32_t kRegNone = 0;
inline constexpr uint32_t kRegSz = 1;
inline constexpr uint32_t kRegExpandSz = 2;
inline constexpr uint32_t kRegBinary = 3;
inline constexpr uint32_t kRegDword = 4;

class Registry {
 public:
  // The invoicing system is a 32-bit program, so every key below LocalMachine\SOFTWARE is
  // opened in the 32-bit registry view, whatever this build's word size.
  explicit Registry(uint32_t access = kKeyAllAccess);
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  void SetRootKey(RootKey root);

  // Opens path (relative to the root; a trailing backslash is accepted) with the object's
  // access rights, creating it and every missing key above it when canCreate. A key that is
  // already open is closed first. Returns false when the key can be neither opened nor
  // created: missing, or access refused.
  bool OpenKey(const std::string& path, bool canCreate);
  void CloseKey();
  bool HasOpenKey() const;

  // The named value of the open key as text, up to its first NUL; "" when the value does not
  // exist or has no data, whatever its type (an empty REG_BINARY or REG_NONE holds no text
  // to misread). REG_SZ and REG_EXPAND_SZ only (never expanded); data of any other type
  // throws RegistryError "Invalid data type for '<name>'".
  std::string ReadString(const std::string& name);

  // Writes a REG_SZ value, replacing one of that name. Throws RegistryError
  // "Failed to set data for '<name>'" when it cannot be set.
  void WriteString(const std::string& name, const std::string& value);

  struct Impl;

 private:
  uint32_t access_;
  RootKey root_ = RootKey::CurrentUser;
  std::unique_ptr<Impl> impl_;
};

// The in-process store behind Registry where there is no Windows registry.
#ifndef _WIN32
namespace MemRegistry {
void Reset();
// Sets a value of any type with raw data bytes (a string's bytes, a DWORD's four bytes...).
void SetValue(RootKey root, const std::string& path, const std::string& name, uint32_t type,
              const std::string& data);
void SetString(RootKey root, const std::string& path, const std::string& name,
               const std::string& value);
bool GetValue(RootKey root, const std::string& path, const std::string& name, uint32_t* type,
              std::string* data);
bool KeyExists(RootKey root, const std::string& path);
// Makes every open or create of the key refuse access, as for a user without rights.
void DenyAccess(RootKey root, const std::string& path);
// Makes every write of a value fail.
void FailWrites(bool fail);
}  // namespace MemRegistry
#endif

}  // namespace autoreg
