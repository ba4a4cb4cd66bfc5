// A directory of Paradox tables, opened for reading: table NAME is the file NAME.DB in it,
// with the values kept outside its records in NAME.MB. Reading never locks anything and
// never stops the program that owns the tables from writing them.
#pragma once

#include <string>

#include "db/table_rows.h"

namespace autoreg {

class TableDirectory {
 public:
  // Throws DatabaseError "数据源“<directory>”不是可读取的目录" when directory is not an
  // existing directory.
  explicit TableDirectory(std::string directory);

  const std::string& Path() const { return path_; }

  // The rows of table `table`, on the first. Throws DatabaseError for a name that would
  // leave the directory or name a device, a missing table file, or a table that cannot be
  // read.
  TableRows Open(const std::string& table) const;

 private:
  std::string path_;
};

}  // namespace autoreg
