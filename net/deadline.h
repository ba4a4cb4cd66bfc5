// When a wait on the network must be over: a point in steady time. Every wait takes one, so a
// call made of several waits (a TLS read that takes more than one record, a write that goes out
// in pieces) ends by the same moment however the time is shared out among them.
#pragma once

#include <algorithm>
#include <chrono>
#include <climits>

namespace autoreg::net {

class Deadline {
 public:
  using Clock = std::chrono::steady_clock;

  explicit Deadline(Clock::time_point at) : at_(at) {}
  // span from now; a span of zero or less has passed already.
  static Deadline After(std::chrono::milliseconds span) { return Deadline(Clock::now() + span); }
  static Deadline AfterMs(int ms) { return After(std::chrono::milliseconds(ms)); }

  Clock::time_point At() const { return at_; }
  // The whole milliseconds left: 0 once it has passed, at most INT_MAX (what the system's
  // waits take). The one place the time left is worked out.
  int LeftMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at_ - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
  }
  bool Passed() const { return Clock::now() >= at_; }
  // Whichever of the two comes first.
  Deadline Earlier(const Deadline& other) const { return other.at_ < at_ ? other : *this; }

 private:
  Clock::time_point at_;
};

}  // namespace autoreg::net
