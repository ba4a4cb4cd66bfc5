// A query on a connection: runs "select * from TABLE" and gives the rows one at a time, with
// their fields by name. Opening it positions it on the first row and reads no more of the
// table than that row.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace autoreg {

class ParadoxTable;
class TADOConnection;
class TADOQuery;

// One column of the query's current row.
class TField {
 public:
  TField(TADOQuery& query, size_t index, std::string name)
      : query_(query), index_(index), name_(std::move(name)) {}
  const std::string& FieldName() const { return name_; }
  bool IsNull() const;
  // "" for NULL.
  std::string AsString() const;
  // 0 for NULL in a numeric column; text must hold a whole number (EConvertError otherwise).
  int32_t AsInteger() const;

 private:
  TADOQuery& query_;
  size_t index_;
  std::string name_;
};

// The statement's lines.
class TStrings {
 public:
  void Clear() { lines_.clear(); }
  void Add(const std::string& line) { lines_.push_back(line); }
  // The lines joined with CR LF.
  std::string Text() const;

 private:
  std::vector<std::string> lines_;
};

class TADOQuery {
 public:
  TADOQuery();
  ~TADOQuery();
  TADOQuery(const TADOQuery&) = delete;
  TADOQuery& operator=(const TADOQuery&) = delete;

  TADOConnection* Connection = nullptr;
  TStrings SQL;
  // No filter is ever applied; kept so that callers can switch it off.
  bool Filtered = false;

  // Runs SQL.Text on the open connection. Throws EDatabaseError (the query stays closed) for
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

  const std::vector<TField>& Fields() const { return fields_; }
  // Names match in any ASCII case. Throws EDatabaseError "Field '<name>' not found".
  TField& FieldByName(const std::string& name);

 private:
  friend class TField;
  const ParadoxTable& Table() const;
  void RequireActive() const;

  std::unique_ptr<ParadoxTable> table_;
  std::vector<TField> fields_;
  bool moved_ = false;  // Next() has left a row behind
};

}  // namespace autoreg
