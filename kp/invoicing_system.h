// The installed invoicing system: its program and database directories, found through the
// App Paths entry of kp.exe, and the taxpayer identity in the first row of its status table.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/table_directory.h"
#include "db/table_rows.h"
#include "kp/taxpayer_identity.h"

namespace autoreg {

class ProgramCursor;

// The status table the taxpayer identity is read from.
extern const char* const kStatusTable;

// The longest taxpayer number taken, in the table's bytes (a number is 15 to 20 characters),
// and the longest company name read.
inline constexpr uint64_t kLongestTaxpayerNumber = 64;
inline constexpr uint64_t kLongestCompanyName = 4096;

// A string value below HKEY_LOCAL_MACHINE (32-bit view): "" when the key does not open or the
// value is missing or holds no data. Throws RegistryError "Invalid data type for
// '<name>'" for a value of a non-string type. Creates and changes nothing.
std::string ReadLocalMachineString(const std::string& key, const std::string& name);

// The invoicing database: its directory of tables, opened for reading tables one at a time.
class InvoicingDatabase {
 public:
  // The data layer's failure, when directory is no directory of tables, passes unchanged.
  // cursor: the program's, set while a table opens; it must outlive this.
  InvoicingDatabase(ProgramCursor& cursor, const std::string& directory);

  // The rows of `table`, on the first. The program's cursor is the arrow with the hourglass
  // while it opens and the default after it, whichever way it ends (a busy cursor from before
  // is not brought back). Any failure becomes an Exception "执行语句时发生错误：<its message>\r\r
  // 相关语句：select * from <table>", the statement the invoicing system's users know.
  TableRows ReadTable(const std::string& table) const;

 private:
  ProgramCursor& cursor_;
  TableDirectory tables_;
};

class InvoicingSystem {
 public:
  // cursor: the program's, which shows the wait while the status table is read; it must
  // outlive this.
  explicit InvoicingSystem(ProgramCursor& cursor) : cursor_(cursor) {}

  // The invoicing program directory from the App Paths entry of kp.exe, as stored except that
  // every "/" becomes "\". Throws Exception "没有找到[ 开票系统 ]！" when it is missing, empty
  // or holds no "Bin" (in any case). Reads the registry afresh on every call.
  std::string ProgramDirectory() const;

  // The database directory: the program directory with every "\Bin" (in any case) replaced
  // by "\DATABASE\SYSTEM\SUIT". Throws "没有找到[ 开票系统 ]！\r\r路径：<it>" when it does not
  // exist.
  std::string DatabaseDirectory() const;

  // The first row of the status table: the taxpayer number (trimmed), the machine number and
  // the company name (as stored; empty when it is longer than kLongestCompanyName); nothing
  // when the table has no row. Throws Exception kTaxpayerNumberTooLong, before reading it,
  // for a taxpayer number stored in more than kLongestTaxpayerNumber bytes. The table is opened,
  // read and closed again within the call, so each call sees the table as it is then.
  std::optional<TaxpayerIdentity> ReadSystemStatus() const;

 private:
  ProgramCursor& cursor_;
};

// The update needs a taxpayer to name the registration file after. Returns the identity, or
// throws, before anything is sent, when the status table had no row, and when the taxpayer
// number holds a character that no Windows file name may hold (\ / : * ? " < > | or a control
// character): it would name another path, or reach the server's name list as a wildcard.
const TaxpayerIdentity& CheckTaxpayerIdentity(const std::optional<TaxpayerIdentity>& status);

}  // namespace autoreg
