/*
 * An open failure that also tells the caller whether the file was missing or otherwise unusable.
 */
#pragma once

#include "common/errors.h"

namespace autoreg {

class TableFileError : public EDatabaseError {
 public:
  TableFileError(const std::string& message, bool missing)
      : EDatabaseError(message), missing_(missing) {}
  bool Missing() const { return missing_; }

 private:
  bool missing_;
};

}  // namespace autoreg
