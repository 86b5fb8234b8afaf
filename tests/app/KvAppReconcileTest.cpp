// Reconciling end to end: the real window offscreen on the shared fixture database opened with
// a password. The transaction list of one account switches to reconciling, entries of three
// monthly periods are marked through the state pop-up, and each period's figures equal what the
// ledger program sums over the same entries, all of them and the cleared ones (resolved entries
// written as cleared, pending ones as pending).

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "GuiFixtureDatabase.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppServices.h"
#include "KvCDReconcile.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCReconcileManager.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxTableView.h"
#include "KvTableRowView.h"
#include "KvTableView.h"
#include "KvButton.h"
#include "KvPopUpButton.h"
#include "KvReconcileGuiCtrl.h"
#include "KvReconcileObjectsListView.h"
#include "KvReconcileTransactionsListView.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "LedgerJournal.h"

namespace {

// Drives the reconciling pane through its widgets and checks what it shows against figures worked
// out elsewhere. The fixture builds a password-protected database in a temporary directory, fills
// one account with sample entries, adds three statement periods to it and opens the accounts
// section on top. Both tests then follow the same path: select the account, take the transaction
// list from the section, toggle reconciling and fetch the pane from the list. The first changes
// entry states through the pane and compares sums with the ledger program; the second checks
// selection and visibility over two openings.
const QString kPassword = QStringLiteral("Rec0ncile-Me!");

// Midnight UTC on the given day of 2026, so the periods do not depend on the time zone of the
// machine.
QDateTime dayStart(int m, int d) { return QDateTime(QDate(2026, m, d), QTime(0, 0), Qt::UTC); }

class ReconcileEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    KvAppServices::installServices();
    // This setting is static and outlasts the test, so TearDown clears it. The first rectangle
    // starts 25 lower and is 25 shorter than the second (25 + 1055 = 1080), as if a menu bar took
    // the top.
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("Reconcile.kvdb"))),
        std::make_shared<KvAppEntityManagerFactory>());
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong));
    db->setLastRunningSetupVersion(2);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(tm);
    fixture = guifixture::buildFixtureDatabase(accounts, tm);
    account = fixture.accounts[0];
    reconciles = dynamic_cast<KvCReconcileManager*>(db->reconcileManager());
    ASSERT_TRUE(reconciles);
    // The periods start on 10 January, 10 February and 10 March. The end date passed is invalid,
    // which leaves the end to the manager; the test below reads end_date() back instead of
    // assuming it.
    for (int month = 1; month <= 3; ++month)
      reconciles->addNewReconcileWithStartDateAndEndDateForTimePeriodToAccount(
          dayStart(month, 10), QDateTime(), 3, account);
    ASSERT_TRUE(db->saveChanges(nullptr));
    controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
    // Database and controller are linked both ways: the database receives the shared controller,
    // the controller a plain pointer to the database.
    db->setOpenDatabaseGuiCtrl(controller);
    controller->showOpenDatabaseMainGUI(db.get());
    controller->openAccountGui(nullptr);
    section = dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
    ASSERT_TRUE(section);
  }
  // GoogleTest runs this even when an ASSERT in SetUp stopped it early, so the database and the
  // controller may still be null here.
  void TearDown() override {
    section = nullptr;
    if (db) {
      // Background work on the file has to end before the database is closed and destroyed.
      db->waitForCryptAndSyncThread();
      db->closeDatabaseWithSaveingWithCloudSync(true, false);
      db.reset();
    }
    controller.reset();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }

  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  // The plain pointers here and below are borrowed. Those obtained from the database must not be
  // used once TearDown has reset it.
  KvCTransactionsManager* tm = nullptr;
  KvCReconcileManager* reconciles = nullptr;
  guifixture::FixtureDatabase fixture;
  KvCDAccount* account = nullptr;
  std::shared_ptr<KvOpenDatabaseGuiCtrl> controller;
  KvAccountsSectionGuiCtrl* section = nullptr;
};

TEST_F(ReconcileEndToEnd, MarkedPeriodsAddUpAsTheLedgerSumsThem) {
  section->selectElements({account});
  auto* listPane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
  ASSERT_TRUE(listPane);
  KvTransactionListGuiCtrl* list = listPane->transactionListGuiCtrl();
  list->toggleReconcileAction();
  ASSERT_TRUE(list->isInReconcilingMode());
  auto* pane = dynamic_cast<KvReconcileGuiCtrl*>(list->reconcileGuiCtrl());
  ASSERT_TRUE(pane) << "the least reconciliation is still made";
  EXPECT_TRUE(pane->contentView()->isVisible());
  EXPECT_EQ(list->contentHeaderBarView(), pane->headerBar());
  ASSERT_EQ(pane->reconcilesForAccount().size(), 3);

  KvReconcileObjectsListView* periods = pane->reconcileObjectsView();
  KvReconcileTransactionsListView* entries = pane->transactionListView();
  // Applies the state with this tag to the entries currently selected, so selectRows has to come
  // first. A failed ASSERT in here leaves only the lambda, not the test.
  const auto choose = [&](qint64 tag) {
    KvMenuItem* item = pane->reconcileStatePopUpButton()->menu()->itemWithTag(tag);
    ASSERT_TRUE(item);
    item->trigger();
  };
  for (KvCDReconcile* period : pane->reconcilesForAccount()) {
    periods->selectRow(periods->indexOfReconcileObjectForSelection(period));
    // The entry list must have switched to this period before its rows are counted and marked.
    ASSERT_EQ(pane->currentReconcile(), period);
    const int count = int(entries->transactionsToShow().size());
    // Four rows are the least that leave every state in use: rows 0 and 3 become pending, 1 and 2
    // resolved, then row 0 goes back to open and row 3 stays pending.
    ASSERT_GT(count, 3);
    std::set<int> resolved;
    std::set<int> pending;
    for (int row = 0; row < count; ++row) (row % 3 == 0 ? pending : resolved).insert(row);
    entries->selectRows(resolved);
    choose(2);
    entries->selectRows(pending);
    choose(1);
    entries->selectRows({0});
    choose(0);  // one back to open
  }

  // Postings cover the whole account, not just the periods; the date range given to ledger does
  // the narrowing. State 2 becomes the cleared mark, 1 the pending mark, and anything else gets
  // none.
  QList<ledgerjournal::Posting> postings;
  for (KvCDDayBalance* day : account->day_balances())
    for (KvCDEntry* entry : day->entries())
      postings << ledgerjournal::Posting{day->date().date(), QStringLiteral("Assets:Rec"),
                                         entry->amount(),
                                         entry->reconcile_state() == 2   ? QChar(u'*')
                                         : entry->reconcile_state() == 1 ? QChar(u'!')
                                                                         : QChar()};
  for (KvCDReconcile* period : pane->reconcilesForAccount()) {
    // Ledger includes the begin date but excludes the end date, hence the extra day: a period
    // ending on 9 February needs 2026/02/10 to keep that day's entries.
    const QStringList range = {
        QStringLiteral("-b"), period->start_date().date().toString(QStringLiteral("yyyy/MM/dd")),
        QStringLiteral("-e"),
        period->end_date().date().addDays(1).toString(QStringLiteral("yyyy/MM/dd"))};
    const auto all = ledgerjournal::balances(postings, QStringLiteral("^Assets"), range);
    const auto cleared = ledgerjournal::balances(postings, QStringLiteral("^Assets"),
                                                 range + QStringList{QStringLiteral("--cleared")});
    // Checked before at() is used below, which would throw on a missing account.
    ASSERT_EQ(all.count(QStringLiteral("Assets:Rec")), 1u) << "ledger ran";
    const std::optional<KvReconcileFigures> figures = pane->figuresForReconcile(period);
    ASSERT_TRUE(figures);
    EXPECT_EQ(figures->valueForKey(QLatin1String(KvReconcileFigures::kSumValueKey)),
              all.at(QStringLiteral("Assets:Rec")))
        << period->start_date().toString().toStdString();
    // Ledger leaves accounts with a zero balance out of its report, so a missing account counts as
    // a cleared sum of zero.
    const kvp::Decimal clearedSum = cleared.count(QStringLiteral("Assets:Rec"))
                                        ? cleared.at(QStringLiteral("Assets:Rec"))
                                        : kvp::Decimal::zero();
    EXPECT_EQ(figures->valueForKey(QLatin1String(KvReconcileFigures::kResolvedValue)), clearedSum);
    // Guards against both figures being summed over the same entries. It relies on the pending and
    // open amounts of each period not cancelling out to zero.
    EXPECT_NE(figures->resolved, figures->sum);  // pending and open entries are left out
  }
  // Ending reconciling brings the list back.
  pane->closeButton()->sendAction();
  EXPECT_FALSE(list->isInReconcilingMode());
}

// Each time reconciling opens on an account that has statement periods (the first time, and
// again after "Finish Reconciling"), the Statement Periods list shows them with the shown period
// selected, not an empty list beside that period's figures.
TEST_F(ReconcileEndToEnd, ThePeriodsListShowsTheAccountsPeriodsEachTimeThePaneShows) {
  section->selectElements({account});
  auto* listPane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
  ASSERT_TRUE(listPane);
  KvTransactionListGuiCtrl* list = listPane->transactionListGuiCtrl();
  // A Qt widget counts as visible only when its ancestors are shown too, so the row checks below
  // need the window shown.
  controller->mainWindow()->show();
  for (const char* round : {"first", "again"}) {
    SCOPED_TRACE(round);
    list->toggleReconcileAction();
    ASSERT_TRUE(list->isInReconcilingMode());
    // Fetched anew in each round, so the test does not depend on the pane outliving its close
    // button.
    auto* pane = dynamic_cast<KvReconcileGuiCtrl*>(list->reconcileGuiCtrl());
    ASSERT_TRUE(pane);
    // Lets posted events, such as layout requests, run before the table is examined.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvReconcileObjectsListView* periods = pane->reconcileObjectsView();
    ASSERT_TRUE(periods->isVisible());
    KvOsxTableView& table = *periods->reconcileObjectsTableView()->osxTableView();
    ASSERT_TRUE(pane->currentReconcile());
    const int row = periods->indexOfReconcileObjectForSelection(pane->currentReconcile());
    ASSERT_GE(row, 0);
    EXPECT_GE(table.numberOfRows(), 3);
    // Exactly one row may be selected, and its index must be the one the list gives for the
    // current period.
    EXPECT_EQ(table.selectedRowIndexes(), std::set<int>{row});
    // A selected index alone does not prove that the row is drawn, so its view must exist and be
    // visible.
    QWidget* shown = table.rowViewAtRow(row);
    EXPECT_TRUE(shown && shown->isVisible()) << "the shown period has no row on screen";
    EXPECT_TRUE(periods->removeReconcileButton()->isEnabled());
    pane->closeButton()->sendAction();
    ASSERT_FALSE(list->isInReconcilingMode());
  }
}

}  // namespace
