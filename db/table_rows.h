// The rows of one open table, one at a time, with their fields by name. Opening positions on
// the first row and reads no more of the table than that row; the table's files stay open
// while the rows live and close with them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace autoreg {

class ParadoxTable;

// A column of the current row, read when asked: a name and a place, nothing kept.
class FieldValue {
 public:
  FieldValue(const ParadoxTable& table, size_t index) : table_(&table), index_(index) {}
  const std::string& FieldName() const;
  bool IsNull() const;
  // "" for NULL.
  std::string AsString() const;
  // 0 for NULL in a numeric column; text must hold a whole number (ConvertError otherwise).
  int32_t AsInteger() const;
  // The bytes the value is stored in (0 for NULL), known from the record without reading a
  // memo's .MB file: enough to refuse a value far longer than any the caller could use.
  uint64_t StoredLength() const;

 private:
  const ParadoxTable* table_;
  size_t index_;
};

class TableRows {
 public:
  // table positioned on its first record (or on none when it has no row).
  explicit TableRows(std::unique_ptr<ParadoxTable> table);
  ~TableRows();
  TableRows(TableRows&&) noexcept;
  TableRows& operator=(TableRows&&) noexcept;

  // The row count the table's header gives (0 when no row can be found).
  int32_t RecordCount() const;
  // No row at all; still false once Next() has gone past the last row.
  bool IsEmpty() const;
  // No current row.
  bool Eof() const;
  void Next();

  size_t FieldCount() const;
  // The current row's column of that name, in any ASCII case. Throws DatabaseError
  // "Field '<name>' not found".
  FieldValue FieldByName(const std::string& name) const;

 private:
  std::unique_ptr<ParadoxTable> table_;
  bool moved_ = false;  // Next() has left a row behind
};

}  // namespace autoreg
