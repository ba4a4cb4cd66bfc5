#include "db/table_directory.h"

#include "common/codepage.h"
#include "common/errors.h"
#include "common/fs.h"
#include "common/text.h"
#include "db/byte_source.h"
#include "db/paradox_table.h"
#include "db/table_file_error.h"
#include "db/texts.h"

namespace autoreg {
namespace {

// The name becomes a file name: nothing that could leave the directory or name a device.
void CheckTableName(const std::string& name) {
  bool bad = name.empty() || name == "." || name.find("..") != std::string::npos;
  for (const char c : name) bad = bad || ForbiddenInFileName(c);
  if (bad) throw DatabaseError(db_texts::BadTableName(name));
}

}  // namespace

TableDirectory::TableDirectory(std::string directory) : path_(std::move(directory)) {
  if (!DirectoryExists(path_)) throw DatabaseError(db_texts::NotADirectory(path_));
}

TableRows TableDirectory::Open(const std::string& table) const {
  CheckTableName(table);
  std::unique_ptr<ByteSource> file;
  try {
    file = OpenTableFile(path_, table + ".DB");
  } catch (const TableFileError& e) {
    if (e.Missing())
      throw DatabaseError(db_texts::TableNotFound(table, JoinPath(path_, table + ".DB")));
    throw DatabaseError(db_texts::TableUnreadable(table, e.what()));
  }
  const std::string dir = path_;
  return TableRows(
      std::make_unique<ParadoxTable>(std::move(file), table, AnsiCodePage(),
                                     [dir, table] { return OpenTableFile(dir, table + ".MB"); }));
}

}  // namespace autoreg
