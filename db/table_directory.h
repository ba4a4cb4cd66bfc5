// The database connection: opened from an OLE DB connection string for the Jet provider's
// Paradox driver, it stands for the directory of tables named by "Data Source". It serves
// reading only, whatever the string's mode asks, and never locks anything.
#pragma once

#include <string>

namespace autoreg {

class TADOConnection {
 public:
  TADOConnection() = default;
  TADOConnection(const TADOConnection&) = delete;
  TADOConnection& operator=(const TADOConnection&) = delete;

  std::string ConnectionString;

  // Parses ConnectionString and opens the data source. Throws EDatabaseError, with the
  // connection left closed, for a malformed string, a provider or an extended property this
  // layer does not serve, or a data source that is not an existing directory.
  void Open();
  // Closing a closed connection does nothing.
  void Close() noexcept;
  bool Connected() const { return connected_; }
  // The directory of the tables while connected.
  const std::string& DataSource() const { return dataSource_; }

 private:
  bool connected_ = false;
  std::string dataSource_;
};

}  // namespace autoreg
