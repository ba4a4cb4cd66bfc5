#include "largest_allocation.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

void Note(size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size)) {
  }
}

}  // namespace

// The plain forms only: the array and nothrow forms of the library call these, and the
// aligned forms allocate apart and are never used for a value's bytes.
void* operator new(size_t size) {
  Note(size);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace autoreg::test {

size_t LargestAllocationDuring(const std::function<void()>& body) {
  struct Watch {
    Watch() {
      largest = 0;
      watching = true;
    }
    ~Watch() { watching = false; }
  } watch;
  body();
  return largest;
}

}  // namespace autoreg::test
