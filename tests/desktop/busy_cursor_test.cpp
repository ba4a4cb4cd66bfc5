// The busy cursor of the desktop utilities: a count of waits over the screen cursor.
#include <gtest/gtest.h>

#include "common/screen.h"
#include "desktop/UJCommon.h"

using namespace autoreg;

TEST(BusyCursor, CountsAndRestoresTheDefaultAtZeroOrBelow) {
  TJCursor c;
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

TEST(BusyCursor, ModuleHooksCreateOnceAndClear) {
  UJCommon_Initialize();
  TJCursor* first = BusyCursor;
  ASSERT_NE(first, nullptr);
  UJCommon_Initialize();
  EXPECT_EQ(BusyCursor, first);
  UJCommon_Finalize();
  EXPECT_EQ(BusyCursor, nullptr);
}
