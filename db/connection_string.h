// An OLE DB connection string: "key=value" pairs separated by ";". Keys are matched in any
// case and with surrounding blanks ignored; a value may be quoted with " or ' (the quote
// doubled inside stands for itself), which lets it hold ";" and keep its blanks. A later
// pair with the same key replaces an earlier one.
#pragma once

#include <map>
#include <optional>
#include <string>

namespace autoreg {

class ConnectionProperties {
 public:
  // Throws EDatabaseError for text that is not a connection string (a quote never closed,
  // text after a closing quote, a pair without "=").
  static ConnectionProperties Parse(const std::string& text);

  std::optional<std::string> Get(const std::string& key) const;
  size_t Size() const { return values_.size(); }

 private:
  std::map<std::string, std::string> values_;  // lower-case key -> value
};

// A value as it must be written into a connection string so that it reads back unchanged:
// as it is when that is safe, quoted otherwise.
std::string QuoteConnectionValue(const std::string& value);

}  // namespace autoreg
