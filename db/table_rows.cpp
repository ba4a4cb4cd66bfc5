#include "db/table_rows.h"

#include <limits>

#include "common/errors.h"
#include "common/text.h"
#include "db/paradox_table.h"
#include "db/texts.h"

namespace autoreg {

TableRows::TableRows(std::unique_ptr<ParadoxTable> table) : table_(std::move(table)) {
  table_->First();
}

TableRows::~TableRows() = default;
TableRows::TableRows(TableRows&&) noexcept = default;
TableRows& TableRows::operator=(TableRows&&) noexcept = default;

int32_t TableRows::RecordCount() const {
  // The header's count: counting by walking every block would read the whole table.
  if (IsEmpty()) return 0;
  const uint32_t n = table_->Header().numRecords;
  return n > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
             ? std::numeric_limits<int32_t>::max()
             : static_cast<int32_t>(n);
}

bool TableRows::IsEmpty() const {
  // Once the cursor has moved past the last row the table is still not empty; only a table
  // whose chain holds no row at all is.
  return !table_->HasRecord() && !moved_;
}

bool TableRows::Eof() const { return !table_->HasRecord(); }

void TableRows::Next() {
  if (table_->HasRecord()) moved_ = true;
  table_->Next();
}

size_t TableRows::FieldCount() const { return table_->Header().fields.size(); }

FieldValue TableRows::FieldByName(const std::string& name) const {
  const auto& fields = table_->Header().fields;
  for (size_t i = 0; i < fields.size(); ++i)
    if (EqualsIgnoringAsciiCase(fields[i].name, name)) return FieldValue(*table_, i);
  throw DatabaseError(db_texts::FieldNotFound(name));
}

const std::string& FieldValue::FieldName() const { return table_->Header().fields[index_].name; }
bool FieldValue::IsNull() const { return table_->IsNull(index_); }
std::string FieldValue::AsString() const { return table_->Text(index_); }
int32_t FieldValue::AsInteger() const { return table_->Integer(index_); }
uint64_t FieldValue::StoredLength() const { return table_->StoredLength(index_); }

}  // namespace autoreg
