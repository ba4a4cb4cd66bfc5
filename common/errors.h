// The failure kinds of the tool. A failure is an exception carrying a UTF-8 message; every
// operation that fails throws one of these, and the application object's failure display is
// the one place that shows them.
#pragma once

#include <stdexcept>
#include <string>

namespace autoreg {

// General failure: the base of all the tool's own failures.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// The registry access object's own failures ("Invalid data type for '...'", ...).
class RegistryError : public Exception {
 public:
  using Exception::Exception;
};

// Failures of the data-access layer: connection, query, table reading, missing field.
class DatabaseError : public Exception {
 public:
  using Exception::Exception;
};

// A value that cannot be converted ("'x' is not a valid integer value").
class ConvertError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace autoreg
