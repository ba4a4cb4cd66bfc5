#include <gtest/gtest.h>

#include "desktop/wait_hint_geometry.h"
#include "ui/hint_bounds.h"

using namespace autoreg;

TEST(WaitHintGeometry, AskedRectanglesAndShownBounds) {
  struct Case {
    const char* what;
    bool centred;
    // Centring uses the screen, the corner uses the work area: 1024/2 - 500/2 = 262 and 768/2 -
    // 30/2 = 369, against 1280 - 500 = 780 and 994 - 30 = 964.
    Size screen, work;
    Rect desktop;
    Rect asked, shown;
  } cases[] = {
      {"1024x768 centred",
       true,
       {1024, 768},
       {1024, 738},
       {0, 0, 1024, 768},
       {262, 369, 762, 399},
       {262, 369, 762, 403}},
      {"1025 wide still starts at 262",
       true,
       {1025, 768},
       {1025, 738},
       {0, 0, 1025, 768},
       {262, 369, 762, 399},
       {262, 369, 762, 403}},
      {"corner of a 1280x994 work area, lower 4 px over the task bar",
       false,
       {1280, 1024},
       {1280, 994},
       {0, 0, 1280, 1024},
       {780, 964, 1280, 994},
       {780, 964, 1280, 998}},
      {"display narrower than the banner: starts at its left edge, runs past the right",
       true,
       {400, 300},
       {400, 270},
       {0, 0, 400, 300},
       {-50, 135, 450, 165},
       {0, 135, 500, 169}},
      {"corner with no room below: moved up by the extra height",
       false,
       {800, 600},
       {800, 600},
       {0, 0, 800, 600},
       {300, 570, 800, 600},
       {300, 566, 800, 600}},
  };
  for (const auto& c : cases) {
    const Rect asked = WaitHintRect(c.centred, c.screen, c.work);
    EXPECT_EQ(asked.left, c.asked.left) << c.what;
    EXPECT_EQ(asked.top, c.asked.top) << c.what;
    EXPECT_EQ(asked.right, c.asked.right) << c.what;
    EXPECT_EQ(asked.bottom, c.asked.bottom) << c.what;
    const Rect shown = HintWindowBounds(asked, c.desktop);
    EXPECT_EQ(shown.left, c.shown.left) << c.what;
    EXPECT_EQ(shown.top, c.shown.top) << c.what;
    // A shift moves the banner without shrinking it, so left and top settle the other two edges.
    EXPECT_EQ(shown.Width(), 500) << c.what;
    EXPECT_EQ(shown.Height(), 34) << c.what;
  }
}

TEST(WaitHintGeometry, TopIsNeverRaisedToTheDesktopTop) {
  // A display so short that the banner cannot fit: the top goes negative rather than clamp.
  const Rect shown = HintWindowBounds(WaitHintRect(true, {1024, 20}, {1024, 20}), {0, 0, 1024, 20});
  // The asked top is 20/2 - 30/2 = -5; 34 px from there would end at 29, below the desktop's 20,
  // so the banner moves up to -14.
  EXPECT_EQ(shown.top, 20 - 34);
}

TEST(WaitHintGeometry, ABannerScaledForTheScreensDpiStaysCentredOrInTheCorner) {
  // 500x30 at 144 and 192 DPI: 750x45 and 1000x60, half of it left of and above the centre.
  struct Case {
    Size banner;
    Rect centred, corner;
  } cases[] = {
      {{750, 45}, {137, 362, 887, 407}, {530, 949, 1280, 994}},
      {{1000, 60}, {12, 354, 1012, 414}, {280, 934, 1280, 994}},
  };
  for (const auto& c : cases) {
    // Each size is halved on its own: 768/2 - 45/2 = 384 - 22 = 362, where (768 - 45)/2 would give
    // 361.
    const Rect centred = WaitHintRect(true, {1024, 768}, {1024, 738}, c.banner);
    EXPECT_EQ(centred.left, c.centred.left);
    EXPECT_EQ(centred.top, c.centred.top);
    EXPECT_EQ(centred.right, c.centred.right);
    EXPECT_EQ(centred.bottom, c.centred.bottom);
    const Rect corner = WaitHintRect(false, {1280, 1024}, {1280, 994}, c.banner);
    EXPECT_EQ(corner.left, c.corner.left);
    EXPECT_EQ(corner.top, c.corner.top);
    EXPECT_EQ(corner.right, c.corner.right);
    EXPECT_EQ(corner.bottom, c.corner.bottom);
  }
}
