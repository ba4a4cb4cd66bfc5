/*
 * Cuts a name list into lines in one pass, keeping empty lines between breaks.
 */
#include "net/name_list.h"

namespace autoreg::net {

std::vector<std::string> SplitNameList(std::string_view data) {
  std::vector<std::string> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < data.size()) {
    const char c = data[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.emplace_back(data.substr(start, i - start));
    // CR LF is one break: in "a\r\nb" the next line starts at 3.
    i += (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  if (start < data.size()) lines.emplace_back(data.substr(start));
  return lines;
}

}  // namespace autoreg::net
