/*
 * Checks the pane that reconciles an account's entries with the balances of a period. Tests store
 * entries and periods in the fixture's account, open the pane, then act through its views or the
 * transaction manager and compare what it shows. The figures tie the parts together: the target is
 * closing minus opening balance, the discrepancy is the target minus the entries in state 2, and a
 * period has state 2 when that discrepancy is zero, otherwise 0. Entries and periods made before
 * openPane() are loaded with it; later changes must show without opening it again.
 */
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QScrollBar>
#include "KvCCurrencyManager.h"
#include "KvTransactionListDrawing.h"
#include <gtest/gtest.h>

#include "KvAmountEditorView.h"
#include "KvButton.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvEntryCell.h"
#include "KvImageView.h"
#include "KvLabel.h"
#include "KvOsxTableView.h"
#include "KvPopUpButton.h"
#include "KvReconcileBalanceInfoView.h"
#include "KvReconcileBalanceSettingsView.h"
#include "KvReconcileContentHeaderBarView.h"
#include "KvReconcileFilterBarView.h"
#include "KvReconcileObjectCellView.h"
#include "KvReconcileObjectsList.h"
#include "KvReconcileObjectsListView.h"
#include "KvReconcileTransactionsListView.h"
#include "KvTableView.h"
#include "KvTimeGuiCtrl.h"
#include "KvTransactionSearchBar.h"
#include "ReconcileTestSupport.h"

namespace reconciletest {
namespace {

using Pane = ReconcileFixture;

// ---- Figures ---------------------------------------------------------------------------------

// Opening 100, resolved entries of 50 and 20.xx, closing balance per row: the discrepancy is
// rounded to zero only strictly inside half a cent either way.
TEST_F(Pane, DiscrepancyCountsAsZeroOnlyStrictlyInsideHalfACent) {
  struct Case {
    const char* closing;
    const char* discrepancy;
    qint64 state;
  };
  // Opening 100 and 70 resolved make the discrepancy closing - 100 - 70. For 170.004 that is
  // 0.004, which counts as zero; for 170.005 it is exactly 0.005, which is kept as it is and
  // leaves the period open.
  const Case cases[] =
      {
          {"170.000", "0", 2},     {"170.004", "0", 2},      {"169.996", "0", 2},
          {"170.005", "0.005", 0}, {"169.995", "-0.005", 0}, {"171", "1", 0},
          {"-100", "-270", 0},  // a sign change of the closing balance
      };
  entry(day(2026, 3, 5), "50", 2);
  entry(day(2026, 3, 9), "20", 2);
  entry(day(2026, 3, 12), "-33.33", 0);  // open entries count in the sum only
  entry(day(2026, 4, 1), "999", 2);      // outside the period
  // A period takes its start, its end, its mode, then the opening and closing balance. Mode -1 is
  // a period with dates of its own, mode 3 a month.
  KvCDReconcile* march = period(2026, 3, 1, 2026, 3, 31, -1, "100", "170");
  openPane();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.closing);
    // The balance is changed through the pane, not on the object, because the pane has to
    // recompute the figures it keeps. One period serves all rows, so each row also starts from the
    // balance of the one before.
    pane->changedEndBalanceForReconcile(dec(c.closing), march);
    const std::optional<KvReconcileFigures> figures = pane->figuresForReconcile(march);
    ASSERT_TRUE(figures);
    // 50 + 20 - 33.33 = 36.67. The closing balance has no part in the sum, so it is the same in
    // every row.
    EXPECT_EQ(figures->sum, dec("36.67"));
    EXPECT_EQ(figures->resolved, dec("70"));
    EXPECT_EQ(figures->targetSum, dec(c.closing) - dec("100"));
    EXPECT_EQ(figures->discrepancy, dec(c.discrepancy));
    EXPECT_EQ(figures->state, c.state);
    EXPECT_EQ(pane->reconcileStateForReconcileObject(march), c.state);
  }
  // No period gives no state at all, which differs from state 0, an open period.
  EXPECT_FALSE(pane->reconcileStateForReconcileObject(nullptr));
}

TEST_F(Pane, MissingBalancesCountAsZeroAndEqualBalancesCallNoManager) {
  entry(day(2026, 3, 5), "0", 2);
  KvCDReconcile* march = period(2026, 3, 1, 2026, 3, 31, -1, nullptr, nullptr);
  openPane();
  EXPECT_EQ(pane->reconcileStateForReconcileObject(march), 2);  // 0 - 0 = 0 resolved
  // Forgets what was recorded while the pane opened, so that only the calls below are counted.
  recorder.keyPaths.clear();
  pane->changedStartBalanceForReconcile(dec("0"), march);  // what is stored already
  // The period was made without a closing balance, so handing over none again is no change either.
  pane->changedEndBalanceForReconcile(std::nullopt, march);
  EXPECT_TRUE(recorder.keyPaths.isEmpty());
  pane->changedStartBalanceForReconcile(dec("12.50"), march);
  // A real change reaches the manager once, and for the balance that was edited only.
  EXPECT_EQ(recorder.keyPaths, QStringList{QStringLiteral("start_balance")});
  pane->changedStartBalanceForReconcile(std::nullopt, march);  // none is stored as zero
  EXPECT_EQ(march->start_balance(), dec("0"));
  EXPECT_EQ(pane->balanceSettingsView()->startBalanceTextField()->decimalValue(), dec("0"));
}

TEST_F(Pane, SignChangeNegatesTheShownAndTheStoredBalance) {
  KvCDReconcile* march = period(2026, 3, 1, 2026, 3, 31, -1, "100", "250.10");
  openPane();
  // The editors act on the selected period. The only one there is gets selected on opening, and
  // the rest of the test depends on that.
  ASSERT_EQ(pane->currentReconcile(), march);
  KvReconcileBalanceSettingsView* editors = pane->balanceSettingsView();
  editors->amountSignChangeAction(*editors->endBalanceTextField());
  EXPECT_EQ(march->end_balance(), dec("-250.10"));
  EXPECT_EQ(editors->endBalanceTextField()->decimalValue(), dec("-250.10"));
  // Only the closing balance changes its sign: -250.10 - 100 = -350.10.
  EXPECT_EQ(pane->figuresForReconcile(march)->targetSum, dec("-350.10"));
  // The expected text comes from the currency manager too, so the check doesn't depend on how the
  // locale writes amounts.
  EXPECT_EQ(pane->balanceInfoView()->targetSumValueLabel()->text(),
            KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
                dec("-350.10"), QStringLiteral("EUR")));
}

// The figures follow the account's entries: an entry imported into the period while the pane
// is open, a changed amount and a deletion all show at once.
TEST_F(Pane, FiguresFollowEntriesChangedWhileReconciling) {
  entry(day(2026, 3, 5), "10", 2);
  KvCDReconcile* march = period(2026, 3, 1, 2026, 3, 31, -1, "0", "10");
  openPane();
  EXPECT_EQ(pane->reconcileStateForReconcileObject(march), 2);
  // The entry is added inside a batch, as an import does it, and the figures are read only after
  // the batch has ended.
  tm->beginBatchImport();
  KvCDEntry* imported = entry(day(2026, 3, 20), "7.5", 2);  // a day not listed before
  tm->endBatchImport();
  // 10 + 7.5 = 17.5, both resolved, against a target of 10: a discrepancy of -7.5 opens the period
  // again.
  EXPECT_EQ(pane->figuresForReconcile(march)->sum, dec("17.5"));
  EXPECT_EQ(pane->figuresForReconcile(march)->resolved, dec("17.5"));
  EXPECT_EQ(pane->reconcileStateForReconcileObject(march), 0);
  EXPECT_EQ(pane->transactionListView()->transactionsToShow().size(), 2);
  // Changing 7.5 to -10 makes the sum 10 - 10 = 0. The deletion after it brings back the 10 that
  // matches the target.
  tm->changeAmountToForTransaction(dec("-10"), imported);
  EXPECT_EQ(pane->figuresForReconcile(march)->sum, dec("0"));
  tm->deleteTransactionDeleteTransferPartner(imported, 0);
  EXPECT_EQ(pane->figuresForReconcile(march)->sum, dec("10"));
  EXPECT_EQ(pane->reconcileStateForReconcileObject(march), 2);
  EXPECT_EQ(pane->transactionListView()->transactionsToShow().size(), 1);
}

// ---- State pop-up and marking ----------------------------------------------------------------

TEST_F(Pane, PopUpShowsPlaceholderCommonStateOrMultipleValues) {
  KvCDEntry* open = entry(day(2026, 3, 5), "1", 0);
  KvCDEntry* done = entry(day(2026, 3, 6), "2", 2);
  KvCDEntry* done2 = entry(day(2026, 3, 7), "3", 2);
  period(2026, 3, 1, 2026, 3, 31, -1, "0", "5");
  openPane();
  KvPopUpButton* popUp = pane->reconcileStatePopUpButton();
  struct Case {
    QList<KvCDBasisEntry*> selection;
    qint64 selectedTag;
    bool enabled;
    bool multipleItem;
  };
  // The rows run one after the other on the same pop-up, so each also checks the change from the
  // row before: the item for multiple values must go away once the selection agrees, and the
  // placeholder must return when nothing is selected.
  const Case cases[] = {
      {{}, KvReconcileGuiCtrl::kChooseEntryTag, false, false},
      {{open, done}, KvReconcileGuiCtrl::kMultipleValuesTag, true, true},  // after placeholder
      {{done, done2}, 2, true, false},
      {{done, open}, KvReconcileGuiCtrl::kMultipleValuesTag, true, true},
      {{open}, 0, true, false},
      {{}, KvReconcileGuiCtrl::kChooseEntryTag, false, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(i++);
    pane->setCurrentSelectedTransactions(c.selection);
    // The tag is read from the selected item next, so a pop-up without one has to end the test
    // here.
    ASSERT_NE(popUp->selectedItem(), nullptr);
    EXPECT_EQ(popUp->selectedItem()->tag(), c.selectedTag);
    EXPECT_EQ(popUp->isEnabled(), c.enabled);
    // The item for multiple values exists only while the selected states differ; it is not a
    // choice the user could otherwise make.
    EXPECT_EQ(popUp->menu()->itemWithTag(KvReconcileGuiCtrl::kMultipleValuesTag) != nullptr,
              c.multipleItem);
    if (c.enabled)
      EXPECT_EQ(popUp->menu()->itemWithTag(1)->text(),
                KvTransactionListDrawing::core("_RECONCILE_STATE_PENDING"));
  }
}

TEST_F(Pane, MarkingSelectedEntriesStoresTheStateAndRecomputesThePeriod) {
  // No state is given, and the resolved sum of 0 checked below shows that such entries don't count
  // as resolved.
  KvCDEntry* a = entry(day(2026, 3, 5), "40");
  KvCDEntry* b = entry(day(2026, 3, 6), "60");
  KvCDReconcile* march = period(2026, 3, 1, 2026, 3, 31, -1, "0", "100");
  // Holds only the entry of 6 March, and its target of 60 is met by that entry alone.
  KvCDReconcile* overlapping = period(2026, 3, 6, 2026, 4, 10, -1, "0", "60");
  openPane();
  // Needed because the pane opens on the period with the newest start, which is the overlapping
  // one.
  selectPeriod(march);
  // Nothing selected: choosing a state changes nothing.
  pane->reconcileStateChanged(nullptr);
  EXPECT_EQ(pane->figuresForReconcile(march)->resolved, dec("0"));
  pane->transactionListView()->selectRows({0, 1});
  ASSERT_EQ(pane->currentSelectedTransactions().size(), 2);
  chooseState(2);
  EXPECT_EQ(a->reconcile_state(), 2);
  EXPECT_EQ(b->reconcile_state(), 2);
  EXPECT_EQ(pane->reconcileStateForReconcileObject(march), 2);
  // This period is not the one shown, yet marking must recompute it too because it shares a day
  // with the shown one.
  EXPECT_EQ(pane->reconcileStateForReconcileObject(overlapping), 2);  // b lies in both
  EXPECT_EQ(pane->reconcileStatePopUpButton()->selectedItem()->tag(), 2);
  EXPECT_EQ(pane->transactionListView()->stateSymbolName(),
            QStringLiteral("reconcile_reconciled.svg"));
  ASSERT_TRUE(pane->transactionListView()->tintColor());
  EXPECT_EQ(pane->transactionListView()->tintColor()->systemColor(),
            KvColor::kavaroPositiveColor().colorWithNewAlpha(0.05).systemColor());
  // State 1 is not resolved: the resolved sum falls back to 0, 100 are missing, and symbol and
  // tint change to those of an open period.
  chooseState(1);
  EXPECT_EQ(a->reconcile_state(), 1);
  EXPECT_EQ(pane->reconcileStateForReconcileObject(march), 0);
  EXPECT_EQ(pane->transactionListView()->stateSymbolName(), QStringLiteral("reconcile_open.svg"));
  EXPECT_EQ(pane->transactionListView()->tintColor()->systemColor(),
            KvColor::kavaroNegativeColor().colorWithNewAlpha(0.05).systemColor());
}

// Marking recomputes the shown period and the periods sharing its days: after each of a run of
// markings (earlier states mixed, days on period edges, periods overlapping, one period apart)
// every period's figures equal a count from scratch, and the periods list shows the new states
// without being rebuilt.
TEST_F(Pane, MarkingKeepsEveryPeriodsFiguresEqualToACountFromScratch) {
  // The balances below match these amounts: March adds up to 10.01 - 20.5 + 7 = -3.49, and the two
  // days around the month's end to 7 + 0.004 = 7.004. The 0.004 alone is less than half a cent, so
  // a period can count as reconciled without it.
  entry(day(2026, 3, 1), "10.01");
  entry(day(2026, 3, 15), "-20.5", 2);
  entry(day(2026, 3, 31), "7", 1);
  entry(day(2026, 4, 1), "0.004");
  entry(day(2026, 4, 10), "-3.33", 2);
  KvCDReconcile* march = period(2026, 3, 1, 2026, 3, 31, -1, "0", "-3.49");
  KvCDReconcile* wide = period(2026, 2, 20, 2026, 4, 30, -1, "0", "0");
  KvCDReconcile* edge = period(2026, 3, 31, 2026, 4, 1, -1, "0", "7.004");
  // Shares no day with the others and has neither entries nor a target, so it must stay in state 2
  // through every step.
  KvCDReconcile* apart = period(2026, 6, 1, 2026, 6, 30, -1, "0", "0");
  openPane();
  // The wide period covers all five entries, so the row numbers in the steps can reach each of
  // them.
  selectPeriod(wide);
  ASSERT_EQ(pane->transactionListView()->transactionsToShow().size(), 5);
  // Rows run newest first: row 0 is 10 April and row 4 is 1 March. After the second step the 0.004
  // in row 1 is open again while the 7 in row 2 stays resolved, which leaves the period around the
  // month's end 0.004 short and still in state 2.
  const struct {
    std::set<int> rows;
    qint64 state;
  } steps[] = {{{0, 1, 2, 3, 4}, 2}, {{1, 3}, 0}, {{0}, 1}, {{2, 3}, 2}, {{0, 1, 2, 3, 4}, 0}};
  for (const auto& step : steps) {
    SCOPED_TRACE(step.state);
    pane->transactionListView()->selectRows(step.rows);
    chooseState(step.state);
    // The days are read from the account after every step and sorted by date, so the count from
    // scratch uses nothing that the pane keeps.
    QList<KvCDDayBalance*> days = giro->day_balances();
    std::sort(days.begin(), days.end(), [](const KvCDDayBalance* a, const KvCDDayBalance* b) {
      return a->date() < b->date();
    });
    for (KvCDReconcile* reconcile : {march, wide, edge, apart}) {
      const auto fresh = KvReconcileGuiCtrl::calculateInformationForReconcile(days, reconcile);
      const auto shown = pane->figuresForReconcile(reconcile);
      ASSERT_TRUE(fresh && shown);
      EXPECT_EQ(shown->sum, fresh->sum);
      EXPECT_EQ(shown->resolved, fresh->resolved);
      EXPECT_EQ(shown->discrepancy, fresh->discrepancy);
      EXPECT_EQ(shown->state, fresh->state);
      // The cell is fetched by the period's row in the table, so a state that was computed but
      // never passed on to the list is noticed.
      auto* cell = dynamic_cast<KvReconcileObjectCellView*>(
          pane->reconcileObjectsView()->reconcileObjectsTableView()->osxTableView()->viewAtRow(
              pane->reconcileObjectsView()->indexOfReconcileObjectForSelection(reconcile)));
      ASSERT_TRUE(cell);
      EXPECT_EQ(cell->state(), fresh->state);
    }
  }
}

// ---- Periods list ----------------------------------------------------------------------------

TEST_F(Pane, PeriodsAreGroupedByModeNewestFirst) {
  KvCDReconcile* older = period(2026, 1, 1, 2026, 1, 31, 3, nullptr, nullptr);
  KvCDReconcile* custom = period(2026, 2, 3, 2026, 2, 20, -1, nullptr, nullptr);
  KvCDReconcile* newer = period(2026, 2, 1, 2026, 2, 28, 3, nullptr, nullptr);
  openPane();
  KvReconcileObjectsList* model = pane->reconcileObjectsView()->reconcileObjectList();
  const QList<KvReconcileObjectsList::Row>& rows = model->list();
  // Three periods and one header for each of the two modes. The months come first although the
  // custom period starts later; only within a mode does the newest start lead.
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0].header->title(), KvTransactionListDrawing::core("_MONTH"));
  EXPECT_EQ(rows[1].reconcile, newer);
  EXPECT_EQ(rows[2].reconcile, older);
  EXPECT_EQ(rows[3].header->title(), KvTransactionListDrawing::core("_MANUAL"));
  EXPECT_EQ(rows[4].reconcile, custom);
  EXPECT_EQ(model->sections(), 2);
  EXPECT_EQ(model->headerRowIndexes(), (QList<int>{0, 3}));
  // The account's own list ignores the modes: 3 February comes before 1 February and 1 January.
  EXPECT_EQ(pane->reconcilesForAccount().first(), custom);  // newest start first
  // The newest period is selected first; clicking a header keeps it.
  EXPECT_EQ(pane->currentReconcile(), custom);
  KvOsxTableView* table = pane->reconcileObjectsView()->reconcileObjectsTableView()->osxTableView();
  // Lets pending layout finish, because the clicks below are aimed at row rectangles.
  QCoreApplication::processEvents();
  QTest::mouseClick(table, Qt::LeftButton, {}, table->rectOfRow(0).center().toPoint());
  EXPECT_EQ(pane->currentReconcile(), custom);
  // Row 2 is January, below the month header and February.
  QTest::mouseClick(table, Qt::LeftButton, {}, table->rectOfRow(2).center().toPoint());
  EXPECT_EQ(pane->currentReconcile(), older);
  // The entry list has to follow the selection, or it would show the entries of another period.
  EXPECT_EQ(pane->transactionListView()->currentReconcile(), older);
}

TEST_F(Pane, AddingSelectsTheNewPeriodAndRemovingTheNewestOfItsMode) {
  KvCDReconcile* january = period(2026, 1, 1, 2026, 1, 31, 3, "0", "10");
  openPane();
  KvReconcileObjectsListView* list = pane->reconcileObjectsView();
  EXPECT_FALSE(list->removeReconcileButton()->isEnabled());  // the only period stays
  EXPECT_TRUE(list->addReconcileIntelligentButton()->isEnabled());
  // Continues after the last period: January closed with 10, so February is added and opens with
  // 10.
  list->addReconcileIntelligent();
  ASSERT_EQ(pane->reconcilesForAccount().size(), 2);
  // Kept for the end of the test, where the selection must come back to this very period.
  KvCDReconcile* february = pane->currentReconcile();
  ASSERT_NE(february, january);
  EXPECT_EQ(february->start_date().date(), QDate(2026, 2, 1));
  EXPECT_EQ(february->start_balance(), dec("10"));  // follows with the closing balance
  EXPECT_TRUE(list->removeReconcileButton()->isEnabled());
  list->addReconcile();  // the month of today (June)
  ASSERT_EQ(pane->reconcilesForAccount().size(), 3);
  EXPECT_EQ(pane->currentReconcile()->start_date().date(), QDate(2026, 6, 1));
  // Removes the selected June. January and February are left in its mode, and the newer of them is
  // selected.
  list->removeReconcile();  // no question asked
  ASSERT_EQ(pane->reconcilesForAccount().size(), 2);
  EXPECT_EQ(pane->currentReconcile(), february);  // the newest month left
}

TEST_F(Pane, ChangingTheModeMovesThePeriodAndKeepsItSelected) {
  period(2026, 1, 1, 2026, 1, 31, 3, nullptr, nullptr);
  KvCDReconcile* february = period(2026, 2, 1, 2026, 2, 28, 3, nullptr, nullptr);
  openPane();
  selectPeriod(february);
  // The month becomes a period with its own dates, running to the last second of 25 February.
  pane->setTimePeriodModusStartDateEndDate(
      -1, QDateTime(QDate(2026, 2, 3), QTime(0, 0), Qt::UTC),
      QDateTime(QDate(2026, 2, 25), QTime(23, 59, 59), Qt::UTC));
  EXPECT_EQ(february->period_modus(), -1);
  const QList<KvReconcileObjectsList::Row>& rows =
      pane->reconcileObjectsView()->reconcileObjectList()->list();
  // The period leaves the month group and needs a manual header of its own: month header, January,
  // manual header, February. The selection has to move with it, from row 1 to row 3.
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[2].header->title(), KvTransactionListDrawing::core("_MANUAL"));
  EXPECT_EQ(rows[3].reconcile, february);
  EXPECT_EQ(pane->currentReconcile(), february);
  EXPECT_EQ(pane->reconcileObjectsView()->selectedRow(), 3);
  EXPECT_EQ(pane->timePeriodModus(), -1);
}

TEST_F(Pane, PeriodRowsShowTheirStateIcon) {
  // This 5 makes up January's target of 5 - 0. February has the same target but no entry, so it
  // stays open.
  entry(day(2026, 1, 5), "5", 2);
  KvCDReconcile* done = period(2026, 1, 1, 2026, 1, 31, 3, "0", "5");
  KvCDReconcile* open = period(2026, 2, 1, 2026, 2, 28, 3, "0", "5");
  openPane();
  QCoreApplication::processEvents();
  KvReconcileObjectsListView* list = pane->reconcileObjectsView();
  KvOsxTableView* table = list->reconcileObjectsTableView()->osxTableView();
  // A row without a cell gives the text "no cell", so the comparison fails with a readable message
  // instead of using a null pointer.
  const auto iconOf = [&](KvCDReconcile* r) {
    auto* cell = dynamic_cast<KvReconcileObjectCellView*>(
        table->viewAtRow(list->indexOfReconcileObjectForSelection(r)));
    return cell ? cell->stateSymbolName() : QStringLiteral("no cell");
  };
  EXPECT_EQ(iconOf(done), QStringLiteral("reconcile_reconciled.svg"));
  EXPECT_EQ(iconOf(open), QStringLiteral("reconcile_open.svg"));
}

// ---- Entry list ------------------------------------------------------------------------------

TEST_F(Pane, EntryListSeparatorsSortAndSearch) {
  KvCDEntry* cafe = entry(day(2026, 3, 2), "-3");
  tm->setTitleForTransaction(QStringLiteral("Café Émile"), cafe);
  KvCDEntry* rent = entry(day(2026, 3, 3), "-700");
  tm->setTitleForTransaction(QStringLiteral("Rent"), rent);
  // The transfer text shares the word "cafe" with the other entry's title, so one search can show
  // that both places are looked through.
  tm->changeTransferTextForEntry(QStringLiteral("Landlord Cafe"), rent);
  KvCDEntry* salary = entry(day(2026, 3, 25), "2000");
  tm->setTitleForTransaction(QStringLiteral("Salary"), salary);
  period(2026, 3, 1, 2026, 3, 31, -1, nullptr, nullptr);
  openPane();
  KvReconcileTransactionsListView* list = pane->transactionListView();
  // A newly opened pane lists the newest entry first.
  ASSERT_EQ(list->transactionsToShow(), (QList<KvCDEntry*>{salary, rent, cafe}));
  QCoreApplication::processEvents();
  KvOsxTableView* table = list->transactionTableView()->osxTableView();
  // The separator belongs to the upper edge of a cell, so the first row has none.
  for (int row = 0; row < 3; ++row) {
    auto* cell = dynamic_cast<KvEntryCell*>(table->viewAtRow(row));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->showSeperatorAbove(), row > 0) << row;
  }
  // A short click on the sort button turns the order round; the searches below expect the oldest
  // entry first.
  list->sortButtonDidClickedShort(*list->headerBar()->sortButton());
  EXPECT_EQ(list->transactionsToShow(), (QList<KvCDEntry*>{cafe, rent, salary}));
  struct Case {
    const char* text;
    QList<KvCDEntry*> rows;
  };
  const Case cases[] = {
      {"cafe", {cafe, rent}},  // no accents finds accents; transfer text of a plain entry
      {"EMILE", {cafe}},       // lower and upper case alike
      {"landlord", {rent}},
      {"", {cafe, rent, salary}},  // no text: all
  };
  for (const Case& c : cases) {
    list->setSearchString(QString::fromUtf8(c.text));
    EXPECT_EQ(list->transactionsToShow(), c.rows) << c.text;
  }
  // The loop ended with an empty search, so of the three calls that follow only the first "rent"
  // changes anything, and the count may rise by one.
  const int filtered = list->filterCount();
  list->setSearchString(QStringLiteral(""));  // empty again, none before: no filtering
  list->setSearchString(QStringLiteral("rent"));
  list->setSearchString(QStringLiteral("rent"));  // the same text twice filters once
  EXPECT_EQ(list->filterCount(), filtered + 1);
  // A transfer text is searched only for entries without a partner entry or contact.
  KvErrorPtr error;
  KvCDAccount* savings = newAccount(QStringLiteral("Savings"), QStringLiteral("EUR"));
  // The transfer gives the rent entry a partner entry. Its transfer text no longer counts for the
  // search, so "landlord", which found it before, finds nothing.
  ASSERT_TRUE(tm->transferEntryToAccountError(rent, savings, &error));
  list->setSearchString(QStringLiteral("landlord"));
  EXPECT_TRUE(list->transactionsToShow().isEmpty());
  // No period: no rows, no search button, nothing selected.
  pane->setCurrentReconcile(nullptr);
  EXPECT_TRUE(list->transactionsToShow().isEmpty());
  EXPECT_FALSE(list->headerBar()->searchButton()->isVisible());
  EXPECT_EQ(pane->reconcileStatePopUpButton()->selectedItem()->tag(),
            KvReconcileGuiCtrl::kChooseEntryTag);
  EXPECT_FALSE(pane->timeControl()->isVisible());
}

TEST_F(Pane, SearchBarSlidesOutAndBackClearingTheText) {
  KvCDEntry* a = entry(day(2026, 3, 2), "-3");
  tm->setTitleForTransaction(QStringLiteral("Bakery"), a);
  entry(day(2026, 3, 3), "-4");
  period(2026, 3, 1, 2026, 3, 31, -1, nullptr, nullptr);
  openPane();
  KvReconcileTransactionsListView* list = pane->transactionListView();
  list->searchButtonAction();
  // The bar slides in, so its position is polled for up to three seconds. It comes to rest at 24,
  // and the table starts below it at 48.
  QTRY_VERIFY_WITH_TIMEOUT(list->searchBar()->frame().y() == 24, 3000);
  EXPECT_EQ(list->transactionTableView()->frame().y(), 48);
  list->searchStringDidChange(QStringLiteral("bak"));
  EXPECT_EQ(list->transactionsToShow().size(), 1);
  list->searchButtonAction();
  // The rows are back at once, before the bar has finished sliding out.
  EXPECT_EQ(list->transactionsToShow().size(), 2);  // hiding drops the search
  QTRY_VERIFY_WITH_TIMEOUT(!list->searchBar()->isVisible(), 3000);
  // With the bar gone the table takes its place again at 24.
  EXPECT_EQ(list->transactionTableView()->frame().y(), 24);
}

// ---- Balance editors, figures strip and header bar --------------------------------------------

TEST_F(Pane, BalanceEditorsStackUpTo320Points) {
  openPane();
  KvReconcileBalanceSettingsView* editors = pane->balanceSettingsView();
  // Stacked, two rows of 22 with a gap of 4 need 48. From 321 on, one row of 22 is enough.
  // Measuring a width also sets the arrangement that twoColumns() reports.
  EXPECT_EQ(editors->neededHeightForWidth(320), 48);
  EXPECT_FALSE(editors->twoColumns());
  EXPECT_EQ(editors->neededHeightForWidth(321), 22);
  EXPECT_TRUE(editors->twoColumns());
  // In the 250-point column: two rows of columns 113 wide.
  editors->setFrame(QRectF(0, 104, 250, 48));
  // Margins of 10 and a gap of 4 leave (250 - 24) / 2 = 113 for each column, so the field starts
  // at 10 + 113 + 4 = 127 and the second row at 22 + 4 = 26.
  EXPECT_EQ(editors->startBalanceTextField()->frame(), QRectF(127, 0, 113, 22));
  EXPECT_EQ(editors->endBalanaceLabel()->frame(), QRectF(10, 26, 113, 22));
  EXPECT_EQ(pane->timeControl()->frame().y(), 48 + 129);
}

// However narrow the pane, the entries keep a usable size (180 points wide, 120 high), and every
// part of the right column lies whole across the pane and in sight or scrolled to: beside the
// entries on a wide pane, below them and their figures on a narrow one.
TEST_F(Pane, ANarrowPaneKeepsTheEntriesAndReachesEveryPartOfTheColumn) {
  openPane();
  KvView* content = pane->contentView();
  // One pane is taken through all sizes, so each layout has to work from what the one before left
  // behind. The last size is wide and tall again after the narrowest.
  const std::pair<double, int> sizes[] = {{1100, 300}, {430, 300}, {429, 300},
                                          {340, 300},  {217, 300}, {1100, 760}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(std::to_string(int(width)) + "x" + std::to_string(height));
    content->setFrame(QRectF(0, 0, width, height));
    QCoreApplication::processEvents();
    // The parts sit in different parents, so all rectangles are converted to the pane's
    // coordinates before they are compared.
    const auto inPane = [content](const QWidget* w) {
      return QRect(w->mapTo(content, QPoint()), w->size());
    };
    const QRect list = inPane(pane->transactionListView());
    EXPECT_GE(list.width(), 180);
    EXPECT_GE(list.height(), 120);
    EXPECT_FALSE(list.intersects(inPane(pane->balanceInfoView())));
    for (QWidget* part : std::initializer_list<QWidget*>{
             pane->reconcileStatePopUpButton(), pane->balanceSettingsView(), pane->timeControl(),
             pane->reconcileObjectsView()}) {
      const QRect r = inPane(part);
      EXPECT_GE(r.left(), 0);
      // The right edge of a QRect is its last pixel, left + width - 1, hence the - 1 here and for
      // the bottom below.
      EXPECT_LE(r.right(), int(width) - 1);
      EXPECT_FALSE(r.intersects(list));
      // Below the pane's foot: the scroll areas holding it reach it.
      // Whole across each scroll area holding it (none scrolls sideways).
      int reach = 0;
      // Walks up through all parents, since scroll areas may be nested, and adds up how far they
      // can scroll together.
      for (QWidget* p = part->parentWidget(); p; p = p->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(p)) {
          reach += area->verticalScrollBar()->maximum();
          const int x = part->mapTo(area->viewport(), QPoint()).x();
          EXPECT_GE(x, 0);
          EXPECT_LE(x + part->width(), area->viewport()->width());
        }
      // In a pane 300 high the last visible pixel is 299, so a part ending at 459 needs at least
      // 160 of scrolling.
      if (r.bottom() > height - 1) EXPECT_GE(reach, r.bottom() - (height - 1));
    }
  }
}

TEST_F(Pane, FiguresWithoutPeriodReadZeroInTheAccountsCurrency) {
  openPane();  // the manager makes the first period (June) of an account without one
  ASSERT_EQ(pane->reconcilesForAccount().size(), 1);
  pane->setCurrentReconcile(nullptr);
  // The account's currency is expected although no period is selected, so it must not be taken
  // from the period.
  const QString zero = KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
      dec("0"), QStringLiteral("EUR"));
  KvReconcileBalanceInfoView* strip = pane->balanceInfoView();
  for (KvLabel* label : {strip->sumValueLabel(), strip->targetSumValueLabel(),
                         strip->resolvedValueLabel(), strip->discrepancyValueLabel()})
    EXPECT_EQ(label->text(), zero);
}

TEST_F(Pane, EveryHeaderBarRequestLetsTheCloseButtonGlowOnce) {
  openPane();
  // The two calls of headerBar() are the two requests counted below; both return the same bar.
  KvView* bar = pane->headerBar();
  EXPECT_EQ(pane->headerBar(), bar);
  auto* header = pane->reconcileHeaderBar();
  EXPECT_EQ(header->glowCount(), 2);
  EXPECT_EQ(header->closeButton()->text(),
            KvTransactionListDrawing::core("_RECONCILE_CLOSE_TITLE"));
  QTest::qWait(300);
  EXPECT_EQ(header->glowRadius(), 0);  // nothing before 0.8 s
  // The glow has to be seen rising first; only then does the return to 0 show that it ended, not
  // that it never began.
  QTRY_VERIFY_WITH_TIMEOUT(header->glowRadius() > 0, 3000);
  QTRY_VERIFY_WITH_TIMEOUT(header->glowRadius() == 0, 3000);
}

TEST_F(Pane, SameAccountAgainOrNullReloadsNothing) {
  period(2026, 3, 1, 2026, 3, 31, -1, nullptr, nullptr);
  openPane();
  // The account is already set by now, so both calls after the count are repeats or null. The
  // filter count reveals a reload even if the rows would look the same.
  pane->setCurrentAccount(giro);
  KvCDReconcile* selected = pane->currentReconcile();
  const int filtered = pane->transactionListView()->filterCount();
  pane->setCurrentAccount(giro);
  // Null is ignored: the pane keeps its account and its selected period.
  pane->setCurrentAccount(nullptr);
  EXPECT_EQ(pane->currentAccount(), giro);
  EXPECT_EQ(pane->currentReconcile(), selected);
  EXPECT_EQ(pane->transactionListView()->filterCount(), filtered);
}

}  // namespace
}  // namespace reconciletest
