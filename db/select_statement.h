// The one statement the data layer runs: "select * from TABLE", keywords in any case, any
// blanks between the words, an optional closing ";". TABLE may be written plain or in
// [brackets] or "quotes"; it names the file TABLE.DB in the data source, so it may not hold
// path characters.
#pragma once

#include <string>

namespace autoreg {

// The table name; throws EDatabaseError for any other statement.
std::string ParseSelectAll(const std::string& sql);

}  // namespace autoreg
