#include "db/table_rows.h"

#include <limits>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/byte_source.h"
#include "db/paradox_table.h"
#include "db/select_statement.h"
#include "db/table_directory.h"
#include "db/table_file_error.h"
#include "db/texts.h"

namespace autoreg {

TADOQuery::TADOQuery() = default;
TADOQuery::~TADOQuery() = default;

void TADOQuery::Open() {
  Close();
  if (!Connection || !Connection->Connected()) throw EDatabaseError(db_texts::kConnectionClosed);
  std::string sql = SQL;
  while (!sql.empty() && (sql.back() == '\n' || sql.back() == '\r')) sql.pop_back();
  const std::string name = ParseSelectAll(sql);
  std::unique_ptr<ByteSource> file;
  try {
    file = OpenTableFile(Connection->DataSource(), name + ".DB");
  } catch (const TableFileError& e) {
    if (e.Missing())
      throw EDatabaseError(
          db_texts::TableNotFound(name, JoinPath(Connection->DataSource(), name + ".DB")));
    throw EDatabaseError(db_texts::TableUnreadable(name, e.what()));
  }
  const std::string dir = Connection->DataSource();
  auto table = std::make_unique<ParadoxTable>(std::move(file), name, AnsiCodePage(), [dir, name] {
    return OpenTableFile(dir, name + ".MB");
  });
  table->First();
  table_ = std::move(table);
  moved_ = false;
}

void TADOQuery::Close() noexcept {
  table_.reset();
  moved_ = false;
}

void TADOQuery::RequireActive() const {
  if (!table_) throw EDatabaseError(db_texts::kQueryClosed);
}

const ParadoxTable& TADOQuery::Table() const {
  RequireActive();
  return *table_;
}

int32_t TADOQuery::RecordCount() const {
  // The header's count: counting by walking every block would read the whole table.
  const ParadoxTable& t = Table();
  if (IsEmpty()) return 0;
  const uint32_t n = t.Header().numRecords;
  return n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(n);
}

bool TADOQuery::IsEmpty() const {
  // Once the cursor has moved past the last row the table is still not empty; only a table
  // whose chain holds no row at all is.
  return !Table().HasRecord() && !moved_;
}

bool TADOQuery::Eof() const { return !Table().HasRecord(); }

void TADOQuery::Next() {
  RequireActive();
  if (table_->HasRecord()) moved_ = true;
  table_->Next();
}

size_t TADOQuery::FieldCount() const { return Table().Header().fields.size(); }

FieldValue TADOQuery::FieldByName(const std::string& name) const {
  const ParadoxTable& t = Table();
  const auto& fields = t.Header().fields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (EqualsIgnoringAsciiCase(fields[i].name, name)) return FieldValue(t, i);
  throw EDatabaseError(db_texts::FieldNotFound(name));
}

const std::string& FieldValue::FieldName() const { return table_->Header().fields[index_].name; }
bool FieldValue::IsNull() const { return table_->IsNull(index_); }
std::string FieldValue::AsString() const { return table_->Text(index_); }
int32_t FieldValue::AsInteger() const { return table_->Integer(index_); }

}  // namespace autoreg
