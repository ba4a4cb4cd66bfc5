#include "ftp/replacement_file.h"

namespace autoreg {

std::string FileErrorText(const char* what, const std::string& path, const std::string& reason) {
  return std::string(what) + "“" + path + "”。" + reason;
}

}  // namespace autoreg
