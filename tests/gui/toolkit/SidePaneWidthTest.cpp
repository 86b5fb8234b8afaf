// How a pane's width is shared between a list and the inspector beside it.
#include <gtest/gtest.h>

#include "KvSidePaneWidth.h"

namespace {

TEST(SidePaneWidthTest, TheInspectorGivesWayFirstThenTheListThenBoth) {
  // The inspector wants 332 and the list at least 267, together 599. Below that the inspector
  // takes what the list leaves, 457 - 267 = 190, until it reaches 180. The list then shrinks to
  // 80, at a pane of 260, and below that both shrink in proportion: 219 · 180 / 260 is 151.6,
  // rounded to 152.
  const struct {
    double pane;
    double expected;
    const char* what;
  } cases[] = {
      {1200, 332, "a wide pane: the inspector at its width"},
      {599, 332, "just room for both at their widths"},
      {598, 331, "the inspector gives way to the list's minimum"},
      {457, 190, "on a small screen at ratio 2"},
      {447, 180, "down to its least width"},
      {300, 180, "then the list gives way"},
      {260, 180, "down to its strip"},
      {219, 152, "then both narrow together"},
      {0, 0, "no pane"},
      {-5, 0, "a pane that is not there"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const double side = KvSidePaneWidth::besideList(c.pane, 332, 267);
    EXPECT_EQ(side, c.expected) << "pane " << c.pane;
    EXPECT_LE(side, std::max(0.0, c.pane)) << "the inspector reaches past the pane";
  }
}

TEST(SidePaneWidthTest, ASidePaneNarrowerThanTheLeastWidthGivesWayOnlyToTheListsStrip) {
  // A wanted width of 150 is already below 180, so it holds until the list is down to 80, at a
  // pane of 230.
  EXPECT_EQ(KvSidePaneWidth::besideList(400, 150, 200), 150);
  EXPECT_EQ(KvSidePaneWidth::besideList(300, 150, 200), 150);
  EXPECT_EQ(KvSidePaneWidth::besideList(230, 150, 200), 150);
  EXPECT_EQ(KvSidePaneWidth::besideList(200, 150, 200), 130);  // 200 · 150 / 230, rounded
}

}  // namespace
