// The text of the failure f() raises, or "<no failure>" when it returns normally.
#pragma once
#include <string>

#include "common/errors.h"
namespace autoreg::test {
template <typename F>
std::string FailureText(F&& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  return "<no failure>";
}
}  // namespace autoreg::test
