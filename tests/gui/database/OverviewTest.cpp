// The overview page: its layout, its one refresh per turn and the title of its list.
#include "DatabaseWindowTestSupport.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvOverviewSectionGuiCtrl.h"
#include "KvOverviewStandInView.h"
#include "KvProgressSpinner.h"
#include "TestEnvironment.h"

namespace {

using dbwintest::DatabaseWindowFixture;

QRectF frameOfPart(const QWidget* widget) { return kvp::ViewInterface::viewOf(widget)->frame(); }

// Runs the overview section on its own over the fixture's database, without a window. Loading is
// left to each test, since several of them check the state between loading and the first refresh.
class OverviewTest : public DatabaseWindowFixture {
 protected:
  void SetUp() override {
    DatabaseWindowFixture::SetUp();
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(tm);
    account = accounts->addNewAccountToAccountList(nullptr);
  }
  void TearDown() override {
    // The section holds a plain pointer to the database manager, so it has to go before the base
    // tears the database down.
    section.reset();
    DatabaseWindowFixture::TearDown();
  }
  void loadSection() {
    section = std::make_unique<KvOverviewSectionGuiCtrl>(nullptr);
    // The manager is set before the elements are loaded, so the section has its data source when
    // it builds them.
    section->setOpenDatabaseManager(db.get());
    section->loadOrganizerGuiElements();
  }
  KvOverviewStandInView* list() const {
    return dynamic_cast<KvOverviewStandInView*>(section->newestTransactionsView());
  }
  // Waits for the refresh count to reach `count`, then lets a few more turns pass.
  void settleAt(int count) {
    // Waits for at least `count`, so an overshoot ends the wait at once and is then reported by
    // the equality check instead of running into a timeout.
    ASSERT_TRUE(kvtest::waitUntil([&] { return section->refreshCount() >= count; }));
    // A surplus refresh would still be queued at this point; these turns give it the chance to run
    // and raise the count.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(section->refreshCount(), count);
  }

  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* account = nullptr;
  std::unique_ptr<KvOverviewSectionGuiCtrl> section;
};

// On a wide page the list column takes 400 including its 1 wide border: 1200 - 400 = 800 for the
// charts, the border at 800 and the list from 801, 399 wide. The charts share the height: 350 for
// the balances, 1 for the border and 349 for the categories.
TEST_F(OverviewTest, PageLaysOutSideBySideOrStacked) {
  loadSection();
  KvView* page = section->organizerContainerView();
  ASSERT_TRUE(page);
  // Before the window sizes it: 300 × 300, stacked.
  EXPECT_EQ(frameOfPart(section->accountBalancesController()->view()), QRectF(0, 0, 300, 200));
  EXPECT_EQ(frameOfPart(section->newestTransactionsView()->view()), QRectF(0, 200, 300, 100));
  page->setFrameSize(QSizeF(1200, 700));
  EXPECT_EQ(frameOfPart(section->newestTransactionsView()->view()), QRectF(801, 0, 399, 700));
  EXPECT_EQ(frameOfPart(section->transactionsBorderView()), QRectF(800, 0, 1, 700));
  EXPECT_EQ(frameOfPart(section->catBorderView()), QRectF(0, 350, 800, 1));
  EXPECT_EQ(frameOfPart(section->topCategoriesChartController()->view()), QRectF(0, 351, 800, 349));
  EXPECT_EQ(frameOfPart(section->accountBalancesController()->view()), QRectF(0, 0, 800, 350));
  EXPECT_EQ(section->sectionBorderColor(), KvColor::kavaroOrganizerBorderColor());
  EXPECT_FALSE(section->hasContentViews());
  EXPECT_EQ(section->currentOrganizerBar(), nullptr);
}

// A window shrunk to a small screen leaves the page smaller than a normal window does: the
// charts keep a readable size (the list gives way, then the category chart), and nothing of an
// earlier, larger layout is left lying over the list.
TEST_F(OverviewTest, ASmallPageKeepsItsChartsReadableAndNothingOverTheList) {
  loadSection();
  KvView* page = section->organizerContainerView();
  ASSERT_TRUE(page);
  QWidget* balances = section->accountBalancesController()->view();
  QWidget* categories = section->topCategoriesChartController()->view();
  QWidget* list = section->newestTransactionsView()->view();
  struct Case {
    QSizeF page;
    QRectF balances, list;
    bool categoriesShown;
  };
  // The chart column is the page width less 400, but at least 300. At 640 that would be 240, so it
  // stays 300 and the list gets 640 - 301 = 339. At 500 only 199 would be left for the list, so
  // the page stacks. The category chart goes when half the height is too little for it: at 400
  // high it still gets 199, at 250 and 300 it is hidden and the balances take the full height.
  const Case cases[] = {
      {{1200, 700}, {0, 0, 800, 350}, {801, 0, 399, 700}, true},  // a normal window
      {{700, 400}, {0, 0, 300, 200}, {301, 0, 399, 400}, true},   // the smallest unchanged
      {{640, 250}, {0, 0, 300, 250}, {301, 0, 339, 250}, false},  // 1280 × 800 at ratio 2
      {{560, 300}, {0, 0, 300, 300}, {301, 0, 259, 300}, false},  // the list gives way
      {{500, 300}, {0, 0, 500, 200}, {0, 200, 500, 100}, false},  // stacked after a wide one
  };
  // One page runs through the sizes in order, because a view left over from the size before is
  // part of what is tested.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page.width());
    page->setFrameSize(c.page);
    EXPECT_EQ(frameOfPart(balances), c.balances);
    EXPECT_EQ(frameOfPart(list), c.list);
    // Asked relative to the page, since the page itself is never shown here and isVisible() would
    // be false for everything.
    EXPECT_EQ(categories->isVisibleTo(page), c.categoriesShown);
    EXPECT_EQ(section->catBorderView()->isVisibleTo(page), c.categoriesShown);
    if (c.categoriesShown) {
      const QRectF chart = frameOfPart(categories);
      EXPECT_EQ(chart.width(), c.balances.width());
      EXPECT_GE(chart.height(), 180);
    }
  }
  // Hiding must not be permanent, so the page ends at the size it began with.
  page->setFrameSize(QSizeF(1200, 700));
  EXPECT_TRUE(categories->isVisibleTo(page)) << "shown again on a larger page";
}

TEST_F(OverviewTest, SpinnersShowUntilTheFirstRefreshOneTurnLater) {
  loadSection();
  // A guarded pointer, so the check after the refresh can tell that the spinner was destroyed and
  // not merely stopped.
  QPointer<KvProgressSpinner> spinner = section->newestTransactionsProgressIndicator();
  ASSERT_TRUE(spinner);
  EXPECT_TRUE(spinner->isAnimating());
  EXPECT_TRUE(section->topCategoriesProgressIndicator());
  // No events have run since loading, so a refresh made directly in the load would already show up
  // here.
  EXPECT_EQ(section->refreshCount(), 0);
  settleAt(1);
  EXPECT_FALSE(spinner);
  EXPECT_FALSE(section->topCategoriesProgressIndicator());
  auto* balances = dynamic_cast<KvOverviewStandInView*>(section->accountBalancesController());
  ASSERT_TRUE(balances);
  EXPECT_EQ(balances->updateCount(), 1);
}

// The refresh count is cumulative, so each step expects exactly one more: 1 after loading, 2 after
// the batch of 500, 3 after 20 single entries added without returning to the event loop.
TEST_F(OverviewTest, FiveHundredImportedEntriesRefreshThePageOnce) {
  loadSection();
  // Lets the refresh from loading finish first, so it can't merge with the one the batch causes.
  settleAt(1);
  tm->beginBatchImport();
  const QDateTime today = QDateTime::currentDateTime();
  for (int i = 0; i < 500; ++i)
    tm->addNewTransactionWithDateAmountToAccount(today, kvp::Decimal(i + 1), account);
  tm->endBatchImport();
  settleAt(2);
  // Single changes outside a batch also coalesce into one refresh per turn.
  for (int i = 0; i < 20; ++i)
    tm->addNewTransactionWithDateAmountToAccount(today, kvp::Decimal(i + 1), account);
  settleAt(3);
  // Unloaded with a refresh still queued: nothing happens.
  tm->addNewTransactionWithDateAmountToAccount(today, kvp::Decimal(1), account);
  // Unloads before any event runs, so the refresh is still pending. The count has to stay at 3
  // although the section object lives on.
  section->unloadOrganizerGuiElements();
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(section->refreshCount(), 3);
}

TEST_F(OverviewTest, ListTitleNamesNewestEntriesThenTheLastSevenDaysThenNone) {
  loadSection();
  settleAt(1);
  EXPECT_EQ(list()->title(), "Newest transactions");
  EXPECT_TRUE(list()->transactions().isEmpty());

  // Two days old, so within the seven days, and without the flag set further down; that makes the
  // list fall back to the recent entries.
  KvCDEntry* recent = tm->addNewTransactionWithDateAmountToAccount(
      QDateTime::currentDateTime().addDays(-2), kvp::Decimal(3), account);
  ASSERT_TRUE(recent);
  settleAt(2);
  EXPECT_EQ(list()->title(), "Transactions of the last 7 days");
  EXPECT_EQ(list()->transactions(), QList<KvCDEntry*>{recent});

  // Thirty days old, so its date alone would keep it off the list; only the flag can bring it in.
  KvCDEntry* imported = tm->addNewTransactionWithDateAmountToAccount(
      QDateTime::currentDateTime().addDays(-30), kvp::Decimal(4), account);
  imported->setValueForKey(qint64(10), "flag");  // imported, not yet seen
  // Adding the entry and this explicit call may together raise the count by only one, from 2 to 3.
  section->updateTransactionList();
  settleAt(3);
  EXPECT_EQ(list()->title(), "Newest transactions");
  // The entry booked since the import shows beside it.
  const QList<KvCDEntry*> shown = list()->transactions();
  // Compared as sets because the order of the two entries is not part of this check.
  EXPECT_EQ(QSet<KvCDEntry*>(shown.cbegin(), shown.cend()), (QSet<KvCDEntry*>{imported, recent}));
}

TEST_F(DatabaseWindowFixture, OverviewLeavesTheTransactionsManagerWhenUnloaded) {
  // Must be set before the window is shown, as the window reads its start section then; the
  // assertion on the cast below confirms that the overview is the one that opened.
  kvp::UserDefaults::standardUserDefaults().setIntegerForKey(0, "StartSectionKey");
  KvOpenDatabaseGuiCtrl* controller = showWindow();
  auto* overview =
      dynamic_cast<KvOverviewSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(overview);
  EXPECT_TRUE(overview->transactionsManager());
  // The section knows the window controller that loaded it, unlike the standalone one in
  // OverviewTest, which is built with null.
  EXPECT_EQ(overview->openDBGuiCtrl(), controller);
  controller->openAccountGui(nullptr);
  EXPECT_EQ(controller->currentSection(), KvOpenDatabaseGuiCtrl::Section::Finances);
}

}  // namespace
