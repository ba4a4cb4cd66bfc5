// The busy cursor: a count of waits over the screen cursor.
#include "desktop/busy_cursor.h"

#include <gtest/gtest.h>

#include "common/screen.h"

using namespace autoreg;

TEST(BusyCursor, CountsAndRestoresTheDefaultAtZeroOrBelow) {
  BusyCursor c;
  Screen().SetCursor(crDefault);
  c.BeginWait();
  c.BeginWait();
  EXPECT_EQ(Screen().Cursor(), crHourGlass);
  c.EndWait();
  EXPECT_EQ(Screen().Cursor(), crHourGlass);
  c.EndWait();
  EXPECT_EQ(Screen().Cursor(), crDefault);
  EXPECT_EQ(c.WaitCount(), 0);
  // Unmatched EndWait goes negative; the next BeginWait counts up from there.
  c.EndWait();
  EXPECT_EQ(c.WaitCount(), -1);
  c.BeginWait();
  EXPECT_EQ(c.WaitCount(), 0);
  EXPECT_EQ(Screen().Cursor(), crHourGlass);
  c.EndWait();
  EXPECT_EQ(Screen().Cursor(), crDefault);
}
