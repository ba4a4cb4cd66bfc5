// The largest single request to operator new while a piece of code runs. The test program
// that links largest_allocation.cpp has its global operator new replaced by one that notes
// each request's size (and otherwise allocates as usual).
#pragma once

#include <cstddef>
#include <functional>

namespace autoreg::test {

// Runs body and returns the largest size asked of operator new meanwhile, by any thread.
size_t LargestAllocationDuring(const std::function<void()>& body);

}  // namespace autoreg::test
