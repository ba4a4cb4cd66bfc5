// The deadline every wait on the network takes: its edges.
#include "net/deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>

namespace autoreg::net {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;

TEST(Deadline, SaysWhatIsLeftAndNeverLessThanNothing) {
  const struct {
    const char* name;
    milliseconds span;
    bool passed;
    int leastLeft;  // LeftMs at once, within the time the test itself takes
    int mostLeft;
  } cases[] = {
      {"no time at all", milliseconds(0), true, 0, 0},
      {"a span already over", milliseconds(-5000), true, 0, 0},
      {"an hour", hours(1), false, 3600000 - 60000, 3600000},
      {"longer than a wait can say", hours(24 * 365), false, INT_MAX, INT_MAX},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Deadline deadline = Deadline::After(c.span);
    EXPECT_EQ(deadline.Passed(), c.passed);
    // Read once, so both bounds judge the same value while the clock runs on. A year is
    // 31,536,000,000 ms, more than an int holds, so LeftMs must stop at INT_MAX; only the hour
    // gets slack, 3,540,000 to 3,600,000.
    const int left = deadline.LeftMs();
    EXPECT_GE(left, c.leastLeft);
    EXPECT_LE(left, c.mostLeft);
  }
}

TEST(Deadline, EarlierIsWhicheverComesFirstInEitherOrder) {
  const Deadline soon = Deadline::After(milliseconds(10));
  const Deadline late = Deadline::After(hours(1));
  // Comparing the points in time keeps the equality exact: LeftMs shrinks between calls, and the
  // 10 ms may already be over here.
  EXPECT_EQ(soon.Earlier(late).At(), soon.At());
  EXPECT_EQ(late.Earlier(soon).At(), soon.At());
  // A tie must give that same point back.
  EXPECT_EQ(soon.Earlier(soon).At(), soon.At());
}

}  // namespace
}  // namespace autoreg::net
