#pragma once

#include "common/errors.h"

namespace autoreg {

class TableFileError : public DatabaseError {
 public:
  TableFileError(const std::string& message, bool missing)
      : DatabaseError(message), missing_(missing) {}
  bool Missing() const { return missing_; }

 private:
  bool missing_;
};

}  // namespace autoreg
