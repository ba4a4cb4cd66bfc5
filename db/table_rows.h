// A query on a connection: runs "select * from TABLE" and gives the rows one at a time, with
// their fields by name. Opening it positions it on the first row and reads no more of the
// table than that row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace autoreg {

class ParadoxTable;
class TADOConnection;

// A column of the query's current row, read when asked: a name and a place, nothing kept.
class FieldValue {
 public:
  FieldValue(const ParadoxTable& table, size_t index) : table_(&table), index_(index) {}
  const std::string& FieldName() const;
  bool IsNull() const;
  // "" for NULL.
  std::string AsString() const;
  // 0 for NULL in a numeric column; text must hold a whole number (EConvertError otherwise).
  int32_t AsInteger() const;

 private:
  const ParadoxTable* table_;
  size_t index_;
};

class TADOQuery {
 public:
  TADOQuery();
  ~TADOQuery();
  TADOQuery(const TADOQuery&) = delete;
  TADOQuery& operator=(const TADOQuery&) = delete;

  TADOConnection* Connection = nullptr;
  // The statement; line ends around it do not count.
  std::string SQL;

  // Runs SQL on the open connection. Throws EDatabaseError (the query stays closed) for
  // a closed connection, a statement other than "select * from TABLE", a missing table file,
  // or a table that cannot be read.
  void Open();
  // Closing a closed query does nothing.
  void Close() noexcept;
  bool Active() const { return table_ != nullptr; }

  // The row count the table's header gives (0 when no row can be found).
  int32_t RecordCount() const;
  bool IsEmpty() const;
  bool Eof() const;
  void Next();

  size_t FieldCount() const;
  // The current row's column of that name, in any ASCII case. Throws EDatabaseError
  // "Field '<name>' not found".
  FieldValue FieldByName(const std::string& name) const;

 private:
  const ParadoxTable& Table() const;
  void RequireActive() const;

  std::unique_ptr<ParadoxTable> table_;
  bool moved_ = false;  // Next() has left a row behind
};

}  // namespace autoreg
