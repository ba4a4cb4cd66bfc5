// UKP: access to the installed invoicing system: locating its program and database
// directories through its App Paths entry, and reading the taxpayer identity from the first
// row of its status table.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/registry.h"
#include "db/table_directory.h"
#include "db/table_rows.h"

namespace autoreg {

// The invoicing database's connection string, with the database directory and the
// database password to fill in (in that order, each at a "%s").
extern const char* const kConnectionTemplate;

// The statement that reads the status table.
extern const char* const kStatusStatement;

// One connection and one query on it; both stay created, and are closed between uses.
class TA_DBAccess {
 public:
  TA_DBAccess();
  ~TA_DBAccess();
  TA_DBAccess(const TA_DBAccess&) = delete;
  TA_DBAccess& operator=(const TA_DBAccess&) = delete;

  // Closes, sets the connection string, opens. The data layer's failure passes unchanged.
  void OpenConnection(const std::string& connectionString);
  void CloseConnection();
  // Runs sql (every 'NULL' in it replaced by NULL) in query, positioned on the first row,
  // and returns the row count. Any failure becomes an Exception "执行语句时发生错误：<its
  // message>\r\r相关语句：<sql as passed>". The screen shows the SQL-wait cursor while it runs
  // and the default cursor after it, whichever way it ends.
  int32_t RunQuery(TADOQuery& query, const std::string& sql);

  // Declared in creation order: the query goes before the connection it uses.
  std::unique_ptr<TADOConnection> FConnection;
  std::unique_ptr<TADOQuery> FQuery;
};

class TAF2 {
 public:
  TAF2();
  ~TAF2();
  TAF2(const TAF2&) = delete;
  TAF2& operator=(const TAF2&) = delete;

  // Reads the first row of the status table: the taxpayer number (trimmed), the machine
  // number and the company name (as stored). False, with the outputs untouched, when the
  // table has no row. Opens the database and closes it again on every way out.
  bool ReadSystemStatus(std::string& taxpayerNumber, int32_t& machineNumber,
                        std::string& companyName);

  // The invoicing program directory from the App Paths entry of kp.exe, as stored except that
  // every "/" becomes "\". Throws Exception "没有找到[ 开票系统 ]！" when it is missing,
  // empty or holds no "Bin" (in any case).
  void GetKpPath(std::string& path);

  // The database directory: the program directory with every "\Bin" (in any case) replaced
  // by "\DATABASE\SYSTEM\SUIT". Throws when it does not exist, and then leaves dir alone.
  void GetDatabasePath(std::string& dir);

  // Reads a string value (a value with no data, of any type, reads as ""); a key that does
  // not open leaves value as it was passed.
  void ReadRegString(const std::string& key, const std::string& name, RootKey root,
                     std::string& value);

  // Opens the connection on the database directory.
  void OpenDatabase(const std::string& dir);

  std::unique_ptr<TA_DBAccess> FDBAccess;
};

extern TAF2* KpAccess;

// The update needs a taxpayer to name the registration file after. Throws, before anything
// is sent, when ReadSystemStatus found no row (found false), and when the taxpayer number
// holds a character that no Windows file name may hold (\ / : * ? " < > | or a control
// character): it would name another path, or reach the server's name list as a wildcard.
void CheckTaxpayerIdentity(bool found, const std::string& taxpayerNumber);

// Module hooks: start COM on this thread (Windows) then create KpAccess; free it, then stop
// COM.
void UKP_Initialize();
void UKP_Finalize();

}  // namespace autoreg
