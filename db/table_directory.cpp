#include "db/table_directory.h"

#include "common/errors.h"
#include "common/fs.h"
#include "common/text.h"
#include "db/connection_string.h"
#include "db/texts.h"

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
  if (!provider || provider->empty()) throw EDatabaseError(db_texts::kNoProvider);
  if (!EqualsIgnoringAsciiCase(*provider, "Microsoft.Jet.OLEDB.4.0"))
    throw EDatabaseError(db_texts::UnsupportedProvider(*provider));
  const auto ext = cs.Get("Extended Properties");
  if (!ext || !ParadoxLevel(*ext))
    throw EDatabaseError(db_texts::UnsupportedExtended(ext.value_or("")));
  const auto source = cs.Get("Data Source");
  if (!source || source->empty()) throw EDatabaseError(db_texts::kNoDataSource);
  if (!DirectoryExists(*source)) throw EDatabaseError(db_texts::NotADirectory(*source));
  dataSource_ = *source;
  connected_ = true;
}

void TADOConnection::Close() noexcept {
  connected_ = false;
  dataSource_.clear();
}

}  // namespace autoreg
