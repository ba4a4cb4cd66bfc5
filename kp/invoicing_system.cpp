#include "kp/invoicing_system.h"

#include "common/errors.h"
#include "common/fs.h"
#include "common/scoped.h"
#include "common/screen.h"
#include "common/text.h"
#include "db/connection_string.h"
#include "kp/com.h"
#include "kp/texts.h"

namespace autoreg {

// One line of 554 characters, split here only for reading.
const char* const kConnectionTemplate =
    "Provider=Microsoft.Jet.OLEDB.4.0;User ID=Admin;Data Source=%s;Mode=Share Deny None;Extended "
    "Properties=paradox 7.x;"
    "Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\";Jet OLEDB:Database "
    "Password=\"%s\";"
    "Jet OLEDB:Engine Type=83;Jet OLEDB:Database Locking Mode=0;Jet OLEDB:Global Partial Bulk "
    "Ops=2;"
    "Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\";Jet OLEDB:Create "
    "System Database=False;"
    "Jet OLEDB:Encrypt Database=False;Jet OLEDB:Don't Copy Locale on Compact=False;Jet "
    "OLEDB:Compact Without Replica Repair=False;"
    "Jet OLEDB:SFP=False";

const char* const kStatusStatement = "select * from 系统状态信息";

namespace {

const char* const kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kp.exe";

// The template with its two "%s" filled in order.
std::string FillTemplate(const std::string& first, const std::string& second) {
  std::string text = kConnectionTemplate;
  const size_t a = text.find("%s");
  text.replace(a, 2, first);
  const size_t b = text.find("%s", a + first.size());
  text.replace(b, 2, second);
  return text;
}

}  // namespace

TAF2* KpAccess = nullptr;

TA_DBAccess::TA_DBAccess()
    : FConnection(std::make_unique<TADOConnection>()), FQuery(std::make_unique<TADOQuery>()) {
  FQuery->Connection = FConnection.get();
}

TA_DBAccess::~TA_DBAccess() {
  FQuery.reset();
  FConnection.reset();
}

void TA_DBAccess::OpenConnection(const std::string& connectionString) {
  FConnection->Close();
  FConnection->ConnectionString = connectionString;
  FConnection->Open();
}

void TA_DBAccess::CloseConnection() { FConnection->Close(); }

int32_t TA_DBAccess::RunQuery(TADOQuery& query, const std::string& sql) {
  Screen().SetCursor(crSQLWait);
  ScopeExit restore([] { Screen().SetCursor(crDefault); });
  try {
    const std::string text = ReplaceAll(sql, "'NULL'", "NULL");
    query.Close();
    query.SQL = text;
    query.Open();
    return query.RecordCount();
  } catch (const std::exception& e) {
    throw Exception(std::string(kp_texts::kStatementFailed) + e.what() + kPartSeparator +
                    kp_texts::kStatementLabel + sql);
  }
}

TAF2::TAF2() : FDBAccess(std::make_unique<TA_DBAccess>()) {}
TAF2::~TAF2() = default;

void TAF2::ReadRegString(const std::string& key, const std::string& name, RootKey root,
                         std::string& value) {
  TRegistry reg(kKeyAllAccess);
  reg.SetRootKey(root);
  // The registry object closes the key on every way out, an invalid-type failure included.
  if (reg.OpenKey(key, false)) value = reg.ReadString(name);
}

void TAF2::GetKpPath(std::string& path) {
  ReadRegString(kAppPathsKey, "path", RootKey::LocalMachine, path);
  // Windows takes "/" for "\" and ignores case in paths, and so do we: D:/KP/bin is the same
  // program directory as D:\KP\Bin. The program directory is given back with backslashes,
  // since the registration file's path is built on it.
  path = ReplaceAll(path, "/", "\\");
  if (path.empty() || AsciiLower(path).find("bin") == std::string::npos)
    throw Exception(kp_texts::kNotFound);
}

void TAF2::GetDatabasePath(std::string& dir) {
  std::string kp;
  GetKpPath(kp);
  // UTF-8 never has a backslash byte inside a multi-byte character, so a byte-wise search
  // cannot start a match in the middle of one.
  const std::string db = ReplaceAllIgnoringAsciiCase(kp, "\\Bin", "\\DATABASE\\SYSTEM\\SUIT");
  if (!DirectoryExists(db))
    throw Exception(std::string(kp_texts::kNotFound) + kPartSeparator + kp_texts::kPathLabel + db);
  dir = db;
}

void TAF2::OpenDatabase(const std::string& dir) {
  // A directory holding ";" or outer blanks would end the value early or lose them, and let
  // the rest of its name be read as further settings: such a value goes in quoted. Every
  // other directory goes in exactly as it is.
  FDBAccess->OpenConnection(FillTemplate(QuoteConnectionValue(dir), ""));
}

bool TAF2::ReadSystemStatus(std::string& taxpayerNumber, int32_t& machineNumber,
                            std::string& companyName) {
  bool result = false;
  std::string dir;
  GetDatabasePath(dir);
  OpenDatabase(dir);
  ScopeExit closeConnection([this] { FDBAccess->CloseConnection(); });
  FDBAccess->RunQuery(*FDBAccess->FQuery, kStatusStatement);
  // Declared after closeConnection, so it runs first: the query closes before the connection.
  ScopeExit closeQuery([this] { FDBAccess->FQuery->Close(); });
  TADOQuery& q = *FDBAccess->FQuery;
  if (!q.IsEmpty()) {
    taxpayerNumber = Trim(q.FieldByName("税号").AsString());
    machineNumber = q.FieldByName("开票机号").AsInteger();
    companyName = q.FieldByName("企业名称").AsString();
    result = true;
  }
  return result;
}

void CheckTaxpayerIdentity(bool found, const std::string& taxpayerNumber) {
  if (!found) throw Exception(kp_texts::kNoTaxpayerNumber);
  for (const char c : taxpayerNumber)
    if (ForbiddenInFileName(c)) throw Exception(kp_texts::kTaxpayerNumberUnusable);
  // With no separator the name cannot be "." or "..": the "QW47TN" prefix always leads it.
}

void UKP_Initialize() {
  StartComOnThisThread();
  if (!KpAccess) KpAccess = new TAF2();
}

void UKP_Finalize() {
  delete KpAccess;
  KpAccess = nullptr;
  StopComOnThisThread();
}

}  // namespace autoreg
