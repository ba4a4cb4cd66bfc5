#include "kp/invoicing_system.h"

#include "common/errors.h"
#include "common/fs.h"
#include "common/registry.h"
#include "common/scoped.h"
#include "common/text.h"
#include "kp/texts.h"
#include "ui/program_cursor.h"

namespace autoreg {

const char* const kStatusTable = "系统状态信息";

namespace {

const char* const kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\kp.exe";

}  // namespace

std::string ReadLocalMachineString(const std::string& key, const std::string& name) {
  Registry reg(kKeyAllAccess);
  reg.SetRootKey(RootKey::LocalMachine);
  // The registry object closes the key on every way out, an invalid-type failure included.
  return reg.OpenKey(key, false) ? reg.ReadString(name) : std::string();
}

InvoicingDatabase::InvoicingDatabase(ProgramCursor& cursor, const std::string& directory)
    : cursor_(cursor), tables_(directory) {}

TableRows InvoicingDatabase::ReadTable(const std::string& table) const {
  cursor_.Set(CursorShape::WaitWithArrow);
  ScopeExit restore([this] { cursor_.Set(CursorShape::Default); });
  try {
    return tables_.Open(table);
  } catch (const std::exception& e) {
    throw Exception(std::string(kp_texts::kStatementFailed) + e.what() + kPartSeparator +
                    kp_texts::kStatementLabel + kp_texts::kSelectAllFrom + table);
  }
}

std::string InvoicingSystem::ProgramDirectory() const {
  // Windows takes "/" for "\" and ignores case in paths, and so do we: D:/KP/bin is the same
  // program directory as D:\KP\Bin. The program directory is given back with backslashes,
  // since the registration file's path is built on it.
  const std::string path = ReplaceAll(ReadLocalMachineString(kAppPathsKey, "path"), "/", "\\");
  if (path.empty() || AsciiLower(path).find("bin") == std::string::npos)
    throw Exception(kp_texts::kNotFound);
  return path;
}

std::string InvoicingSystem::DatabaseDirectory() const {
  // UTF-8 never has a backslash byte inside a multi-byte character, so a byte-wise search
  // cannot start a match in the middle of one.
  const std::string db =
      ReplaceAllIgnoringAsciiCase(ProgramDirectory(), "\\Bin", "\\DATABASE\\SYSTEM\\SUIT");
  if (!DirectoryExists(db))
    throw Exception(std::string(kp_texts::kNotFound) + kPartSeparator + kp_texts::kPathLabel + db);
  return db;
}

std::optional<TaxpayerIdentity> InvoicingSystem::ReadSystemStatus() const {
  const InvoicingDatabase database(cursor_, DatabaseDirectory());
  const TableRows rows = database.ReadTable(kStatusTable);
  if (rows.IsEmpty()) return std::nullopt;
  TaxpayerIdentity identity;
  // A taxpayer number is a few dozen characters at most; a longer value (a memo column may
  // hold megabytes) is refused from its stored length before a byte of it is read.
  const FieldValue taxpayerNumber = rows.FieldByName("税号");
  if (taxpayerNumber.StoredLength() > kLongestTaxpayerNumber)
    throw Exception(kp_texts::kTaxpayerNumberTooLong);
  identity.taxpayerNumber = Trim(taxpayerNumber.AsString());
  identity.machineNumber = rows.FieldByName("开票机号").AsInteger();
  // Nothing of the run needs the company's name: a name of more than a few lines is not
  // read at all rather than held in memory.
  const FieldValue company = rows.FieldByName("企业名称");
  if (company.StoredLength() <= kLongestCompanyName) identity.companyName = company.AsString();
  return identity;
}

const TaxpayerIdentity& CheckTaxpayerIdentity(const std::optional<TaxpayerIdentity>& status) {
  if (!status) throw Exception(kp_texts::kNoTaxpayerNumber);
  for (const char c : status->taxpayerNumber)
    if (ForbiddenInFileName(c)) throw Exception(kp_texts::kTaxpayerNumberUnusable);
  // With no separator the name cannot be "." or "..": the "QW47TN" prefix always leads it.
  return *status;
}

}  // namespace autoreg
