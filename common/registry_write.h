// One registry value written in one call, for the year the update records.
#pragma once

#include <string>

#include "common/registry.h"

namespace autoreg {

// Writes a REG_SZ value below root, creating the key path as needed (full access). Fails
// with Exception "注册表写入失败：<name>；<value>" when the key can be neither opened nor
// created, and with the registry object's "Failed to set data for '<name>'" when the value
// cannot be set.
void WriteRegString(const std::string& key, const std::string& name, const std::string& value,
                    RootKey root);

}  // namespace autoreg
