// One value in a table listing (the dump tool's and pxlib's, compared line by line): CR, LF
// and backslash as \r, \n and \\, so that one row stays one line and the listing can be read
// back without doubt; the rest as it is.
#pragma once

#include <string>

namespace autoreg::test {

inline std::string ListingText(const std::string& value) {
  std::string out;
  out.reserve(value.size());
  for (const char c : value) {
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

}  // namespace autoreg::test
