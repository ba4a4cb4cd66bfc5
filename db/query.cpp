/*
 * Runs a select statement over a Paradox table and steps through its rows. Open turns the SQL text
 * into a table name, opens that file and makes one TField per header column. A field keeps its
 * query, a column index and a name but no value, so values are read from the row the cursor is on
 * when asked. Next moves the cursor, and moved_ remembers that a row was passed, which is how
 * IsEmpty and Eof come to differ.
 */
#include "db/query.h"

#include <limits>

#include "common/codepage.h"
#include "common/errors.h"
#include "common/text.h"
#include "db/byte_source.h"
#include "db/connection.h"
#include "db/paradox_table.h"
#include "db/select_statement.h"
#include "db/table_file_error.h"

namespace autoreg {
std::string TStrings::Text() const {
  std::string text;
  // The last line gets its CR LF too, which Open trims off again.
  for (const auto& line : lines_) text += line + "\r\n";
  return text;
}

// Both are defined here because unique_ptr needs the complete ParadoxTable to destroy it.
TADOQuery::TADOQuery() = default;
TADOQuery::~TADOQuery() = default;

void TADOQuery::Open() {
  Close();
  if (!Connection || !Connection->Connected()) throw EDatabaseError("数据库连接未打开");
  std::string sql = SQL.Text();
  while (!sql.empty() && (sql.back() == '\n' || sql.back() == '\r')) sql.pop_back();
  const std::string name = ParseSelectAll(sql);
  std::unique_ptr<ByteSource> file;
  try {
    file = OpenTableFile(Connection->DataSource(), name + ".DB");
  } catch (const TableFileError& e) {
    if (e.Missing())
      throw EDatabaseError("找不到表“" + name + "”：文件“" +
                           JoinPath(Connection->DataSource(), name + ".DB") + "”不存在");
    throw EDatabaseError("表“" + name + "”无法读取：" + e.what());
  }
  auto table = std::make_unique<ParadoxTable>(std::move(file), name, AnsiCodePage());
  table->First();
  std::vector<TField> fields;
  for (size_t i = 0; i < table->Header().fields.size(); ++i)
    fields.emplace_back(*this, i, table->Header().fields[i].name);
  // Set only after the steps that can fail: a throw above leaves the query as Close() left it.
  table_ = std::move(table);
  fields_ = std::move(fields);
  moved_ = false;
}

void TADOQuery::Close() noexcept {
  fields_.clear();
  table_.reset();
  moved_ = false;
}

void TADOQuery::RequireActive() const {
  if (!table_) throw EDatabaseError("查询未打开");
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
  // Clamps instead of wrapping: 3000000000 gives 2147483647.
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
  // Noted before the move: on a one-row table Next() then leaves Eof true but IsEmpty false.
  if (table_->HasRecord()) moved_ = true;
  table_->Next();
}

// The first match in column order wins; the reference dies with the next Open or Close.
TField& TADOQuery::FieldByName(const std::string& name) {
  RequireActive();
  for (auto& f : fields_)
    if (EqualsIgnoringAsciiCase(f.FieldName(), name)) return f;
  throw EDatabaseError("Field '" + name + "' not found");
}

bool TField::IsNull() const { return query_.Table().IsNull(index_); }
std::string TField::AsString() const { return query_.Table().Text(index_); }
int32_t TField::AsInteger() const { return query_.Table().Integer(index_); }

}  // namespace autoreg
