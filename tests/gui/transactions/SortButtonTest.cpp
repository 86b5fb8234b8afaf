// The sort button of the filter bar driving the list model: clicks, the held press and its menu.
#include <QtTest/QTest>

#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvSortButton.h"
#include "TransactionListTestSupport.h"

using txlisttest::ListFixture;

namespace {

// Adds a real button of 200 x 30 to the list fixture. TearDown destroys the button before the base
// class detaches and resets the controller, so a test that leaves its controller alive, like the
// arrow test, still takes both down in a fixed order.
class SortButtonModel : public ListFixture {
 protected:
  void SetUp() override {
    ListFixture::SetUp();
    button = std::make_unique<KvSortButton>(QRectF(0, 0, 200, 30));
    button->show();
  }
  void TearDown() override {
    button.reset();
    ListFixture::TearDown();
  }
  // The click point comes from the button's own layout at the time of the call, so the tests hold
  // no pixel positions.
  void clickName() {
    const QRectF name = button->sortDescFrame();
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, name.center().toPoint());
  }
  void clickArrow() {
    QTest::mouseClick(button.get(), Qt::LeftButton, {},
                      button->sortArrowFrame().center().toPoint());
  }
  std::unique_ptr<KvSortButton> button;
};

// Flattens a menu into tags so that order and gaps can be compared in one go. A separator becomes
// -1; an action that is neither a separator nor a KvMenuItem adds nothing.
QList<qint64> sortMenuTags(KvMenu& menu) {
  QList<qint64> tags;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator())
      tags << -1;
    else if (auto* item = dynamic_cast<KvMenuItem*>(action))
      tags << item->tag();
  }
  return tags;
}

}  // namespace

TEST_F(SortButtonModel, ShortClicksCycleThroughTheModes) {
  for (bool reconciling : {true, false}) {
    SCOPED_TRACE(reconciling);
    // Written before makeModel(), so the new controller starts with the setting already in place.
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        reconciling, KvTransactionListCtrl::reconcilingAvailabilityKey());
    KvTransactionListCtrl& list = makeModel({giro});
    list.setSortButton(button.get());
    EXPECT_EQ(button->sortName(), QStringLiteral("Date"));
    QList<int> seen;
    // There are eight modes, 0 to 7, so eight clicks from mode 0 make one full round with
    // reconciling on. With it off, mode 6 is skipped: the wrap to 0 comes one click earlier and
    // the eighth click lands on 1.
    for (int i = 0; i < 8; ++i) {
      clickName();
      seen << list.sortMode();
    }
    EXPECT_EQ(seen, reconciling ? (QList<int>{1, 2, 3, 4, 5, 6, 7, 0})
                                : (QList<int>{1, 2, 3, 4, 5, 7, 0, 1}));
    EXPECT_EQ(button->sortName(), KvTransactionListCtrl::sortModeTitle(list.sortMode()));
    list.setSortMode(42);
    EXPECT_EQ(list.nextSortMode(), 42) << "an unknown mode stays";
    EXPECT_EQ(button->sortName(), QString(""));
    // Detached and destroyed before the next turn, because makeModel() builds the new controller
    // before its assignment would destroy the old one. The reference list is dead after the reset.
    list.setTransaction_manager(nullptr);
    model.reset();
  }
}

TEST_F(SortButtonModel, TheArrowTurnsTheDirectionAndTellsTheController) {
  KvTransactionListCtrl& list = makeModel({giro});
  list.setSortButton(button.get());
  // Compared as a difference, since building the list and attaching the button may already have
  // counted.
  const int before = listGui.sortDescriptorUpdates;
  clickArrow();
  EXPECT_TRUE(list.sortAscending());
  EXPECT_TRUE(button->sortAscending());
  EXPECT_EQ(list.sortMode(), 0);
  clickArrow();
  EXPECT_FALSE(button->sortAscending());
  EXPECT_EQ(listGui.sortDescriptorUpdates, before + 2);
}

TEST_F(SortButtonModel, AHeldPressOpensTheSortMenuAtTheSortName) {
  for (bool reconciling : {true, false}) {
    SCOPED_TRACE(reconciling);
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        reconciling, KvTransactionListCtrl::reconcilingAvailabilityKey());
    KvTransactionListCtrl& list = makeModel({giro});
    list.setSortButton(button.get());
    list.setSortMode(3);
    QTest::mousePress(button.get(), Qt::LeftButton, {}, button->sortDescFrame().center().toPoint());
    // Calls the handler of the held press directly, so the test doesn't depend on waiting.
    button->actionAfterDelay();
    QTest::mouseRelease(button.get(), Qt::LeftButton, {},
                        button->sortDescFrame().center().toPoint());
    EXPECT_EQ(list.sortMode(), 3) << "the release after a held press sends nothing";
    KvMenu* menu = list.openSortMenu();
    ASSERT_NE(menu, nullptr);
    // Mode 0 stands alone above the separator. Without reconciling, 6 drops out and 7 keeps its
    // tag, so tags are modes and not positions.
    EXPECT_EQ(sortMenuTags(*menu), reconciling ? (QList<qint64>{0, -1, 1, 2, 3, 4, 5, 6, 7})
                                               : (QList<qint64>{0, -1, 1, 2, 3, 4, 5, 7}));
    EXPECT_EQ(menu->itemWithTag(3)->state(), 1);
    EXPECT_EQ(menu->itemWithTag(0)->state(), 0);
    const QRectF name = button->sortDescFrame();
    // The menu opens at the left edge and half the height of the name: a frame with y 5 and height
    // 20 gives y 15.
    EXPECT_EQ(list.openSortMenuLocation(), QPointF(name.x(), name.y() + name.height() / 2));
    // Choosing an item sorts; only a menu item counts as a sender.
    menu->itemWithTag(5)->trigger();
    EXPECT_EQ(list.sortMode(), 5);
    // Neither a plain QAction nor null is a KvMenuItem, so both calls must leave mode 5 in place.
    QAction plain;
    list.sortModeDidChangeWithMenuItem(&plain);
    list.sortModeDidChangeWithMenuItem(nullptr);
    EXPECT_EQ(list.sortMode(), 5);
    menu->hide();
    list.setTransaction_manager(nullptr);
    model.reset();
  }
}
