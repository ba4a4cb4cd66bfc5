// The lines of a name list as the server sent them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace autoreg::net {

// Splits at CR, LF or CR LF. A line break at the very end starts no further line, so "a\r\n"
// is one line and "" none, while "\r\n" is one empty line.
std::vector<std::string> SplitNameList(std::string_view data);

}  // namespace autoreg::net
