// The busy cursor: a count of waits over the program's cursor.
#include "desktop/busy_cursor.h"

#include <gtest/gtest.h>

#include "ui/program_cursor.h"

using namespace autoreg;

TEST(BusyCursor, CountsAndRestoresTheDefaultAtZeroOrBelow) {
  ProgramCursor cursor;
  BusyCursor c(cursor);
  cursor.Set(CursorShape::Default);
  c.BeginWait();
  c.BeginWait();
  EXPECT_EQ(cursor.Shape(), CursorShape::Wait);
  c.EndWait();
  EXPECT_EQ(cursor.Shape(), CursorShape::Wait);
  c.EndWait();
  EXPECT_EQ(cursor.Shape(), CursorShape::Default);
  EXPECT_EQ(c.WaitCount(), 0);
  // Unmatched EndWait goes negative; the next BeginWait counts up from there.
  c.EndWait();
  EXPECT_EQ(c.WaitCount(), -1);
  c.BeginWait();
  EXPECT_EQ(c.WaitCount(), 0);
  EXPECT_EQ(cursor.Shape(), CursorShape::Wait);
  c.EndWait();
  EXPECT_EQ(cursor.Shape(), CursorShape::Default);
}
