// The filter bar: where its controls go at each width.
#include "KvButton.h"
#include "KvSegmentedControl.h"
#include "KvSortButton.h"
#include "KvTimePeriodContentBarCtrl.h"
#include "KvTimePeriodCtrlDelegateProtocol.h"
#include "KvTransactionFilterBarView.h"
#include <gtest/gtest.h>

// The search button ends at the right edge: 800 - 30 = 770. At 800 the period bar is centred in
// the whole bar, 285 + 230 / 2 = 400. At the three narrower widths it fills the room between sort
// and search button with 8 on either side: at 450, 44 + 174 + 8 = 226 and 226 + 186 + 8 = 420.
TEST(FilterBar, PlacesItsControlsForTheWidth) {
  const struct {
    double width;
    double searchX, sortWidth, periodX, periodWidth;
  } rows[] = {{800, 770, 200, 285, 230},
              {450, 420, 174, 226, 186},
              {300, 270, 66, 118, 144},
              {460, 430, 200, 252, 170}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.width);
    KvTransactionFilterBarView bar(QRectF(0, 0, row.width, 31));
    EXPECT_EQ(bar.searchButton()->frame(), QRectF(row.searchX, 0, 30, 30));
    EXPECT_EQ(bar.listSwitch()->frame(), QRectF(0, 1, 44, 29));
    EXPECT_EQ(bar.sortButton()->frame(), QRectF(44, -1, row.sortWidth, 30));
    EXPECT_EQ(bar.timePeriodControl()->frame(), QRectF(row.periodX, -1, row.periodWidth, 30));
    EXPECT_EQ(bar.listSwitch()->countOfButtons(), 2);
  }
}

// Construction may already have laid out, so counts are compared with the one taken here. Only the
// new width of 450 adds a layout, which gives the 174 of the table above.
TEST(FilterBar, AMoveAloneDoesNotLayOut) {
  KvTransactionFilterBarView bar(QRectF(0, 0, 800, 31));
  const int layouts = bar.layoutCount();
  bar.setFrame(QRectF(10, 40, 800, 31));
  EXPECT_EQ(bar.layoutCount(), layouts);
  bar.setFrame(QRectF(10, 40, 450, 31));
  EXPECT_EQ(bar.layoutCount(), layouts + 1);
  EXPECT_EQ(bar.sortButton()->frame().width(), 174);
}

TEST(FilterBar, ThePeriodDelegateAndInteractionGoToThePeriodBar) {
  // Declared before the bar and so destroyed after it; the bar never holds a dead delegate.
  struct Owner : KvTimePeriodCtrlDelegateProtocol {
    void timePeriodChangedToMinDateMaxDate(const QDateTime&, const QDateTime&) override {}
  } owner;
  KvTransactionFilterBarView bar(QRectF(0, 0, 800, 31));
  bar.setTimePeriodDelegate(&owner);
  EXPECT_EQ(bar.timePeriodControl()->delegate(),
            static_cast<KvTimePeriodCtrlDelegateProtocol*>(&owner));
  EXPECT_EQ(bar.timePeriodDelegate(), static_cast<KvTimePeriodCtrlDelegateProtocol*>(&owner));
  bar.setEnablePeriodInteraction(true);
  EXPECT_TRUE(bar.timePeriodControl()->userCanChangePeriod());
  EXPECT_TRUE(bar.enablePeriodInteraction());
  EXPECT_FALSE(bar.searchButton()->accessibleName().isEmpty());
  EXPECT_FALSE(bar.searchButton()->toolTip().isEmpty());
}
