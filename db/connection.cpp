#include "db/connection.h"

#include "common/errors.h"
#include "common/text.h"
#include "common/fs.h"
#include "db/connection_string.h"

namespace autoreg {
namespace {

// The Paradox levels the driver names; our reader reads all of them.
bool ParadoxLevel(const std::string& ext) {
  for (const char* level : {"paradox 3.x", "paradox 4.x", "paradox 5.x", "paradox 7.x"})
    if (EqualsIgnoringAsciiCase(ext, level)) return true;
  return false;
}

}  // namespace

void TADOConnection::Open() {
  Close();
  const ConnectionProperties cs = ConnectionProperties::Parse(ConnectionString);
  const auto provider = cs.Get("Provider");
  if (!provider || provider->empty())
    throw EDatabaseError("连接字符串未指定数据提供程序（Provider）");
  if (!EqualsIgnoringAsciiCase(*provider, "Microsoft.Jet.OLEDB.4.0"))
    throw EDatabaseError("不支持的数据提供程序“" + *provider +
                         "”：只能打开 Microsoft.Jet.OLEDB.4.0 的 Paradox 数据库");
  const auto ext = cs.Get("Extended Properties");
  if (!ext || !ParadoxLevel(*ext))
    throw EDatabaseError("不支持的扩展属性“" + ext.value_or("") +
                         "”：只能读取 Paradox 表（paradox 3.x 至 7.x）");
  const auto source = cs.Get("Data Source");
  if (!source || source->empty()) throw EDatabaseError("连接字符串未指定数据源（Data Source）");
  if (!DirectoryExists(*source)) throw EDatabaseError("数据源“" + *source + "”不是可读取的目录");
  dataSource_ = *source;
  connected_ = true;
}

void TADOConnection::Close() noexcept {
  connected_ = false;
  dataSource_.clear();
}

}  // namespace autoreg
