// The buys and price lists of a stock and their inspectors, driven through the stock pane with
// the real stock manager: ordering, selection across reloads and deletions, the price list's
// columns and edit rule, and every edit rule of both inspectors.

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "KvAmountEditorView.h"
#include "KvButton.h"
#include "KvCDStock.h"
#include "KvCDStockBuy.h"
#include "KvCDStockEntry.h"
#include "KvCNumberFormatter.h"
#include "KvDateTextView.h"
#include "KvFunctionBarButton.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvSegmentedControl.h"
#include "KvStockBuyListGuiCtrl.h"
#include "KvStockBuyPaneGuiCtrl.h"
#include "KvStockEntryListGuiCtrl.h"
#include "KvStockEntryPaneGuiCtrl.h"
#include "KvStockTableViewHeader.h"
#include "KvOsxFieldEditor.h"
#include "TestEnvironment.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "StockPaneTestSupport.h"

namespace {

using stockpanetest::dec;
using stocktest::day;

// Fixture for the two record lists. Each test fills a stock through the inherited helpers, then
// opens the list it needs with buysOf or pricesOf, which drive the real pane as a user would, and
// reads the result back from the list, its inspector and the records themselves.
class StockLists : public stockpanetest::StockPaneFixture {
 protected:
  // The stock has to be selected before the section is switched, since the section shown belongs
  // to the selected stock. The fixed 900 x 600 pane is what the layout numbers in the tests rest
  // on. The cast gives null when another kind of section is shown.
  KvStockBuyListGuiCtrl* buysOf(KvCDStock* s) {
    select(s);
    pane->switchToTransactionView();
    resize(900, 600);
    return dynamic_cast<KvStockBuyListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  }
  // Works as buysOf does, but for the price section. The inspector is not part of the promise: a
  // stock on online quotes has a price list without one.
  KvStockEntryListGuiCtrl* pricesOf(KvCDStock* s) {
    select(s);
    pane->switchToStockDataView();
    resize(900, 600);
    return dynamic_cast<KvStockEntryListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  }
  // The list hands out its records as plain managed objects. The cast is unchecked, so pass only
  // records of a buy list.
  static double quantityOf(const kvp::ManagedObject* record) {
    return static_cast<const KvCDStockBuy*>(record)->quantity();
  }
  // Ends editing of a text field as leaving it does.
  // Types over the field's whole text and leaves it, as the keyboard does.
  static void type(KvTextField* field, const QString& text) {
    // A failed ASSERT leaves only this helper, not the calling test, which then goes on with the
    // field unchanged.
    ASSERT_NE(field->delegate(), nullptr);
    ASSERT_TRUE(field->becomeFirstResponder());
    // The old text is removed by a key press of its own, so an empty new text would still leave
    // the field empty instead of keeping what stood there.
    field->currentEditor()->selectAll();
    QTest::keyClick(field->currentEditor(), Qt::Key_Backspace);
    QTest::keyClicks(field->currentEditor(), text);
    // Giving up the keys is what ends the edit. The tests read the record straight after this
    // call, so the value has to be stored, or refused, by the time it returns.
    field->resignFirstResponder();
  }
};

// Table row 0 is the header, so row n shows records().at(n - 1). The test checks both ends of the
// selection rule: a row with a record above it, and the top record, which has only the header
// above.
TEST_F(StockLists, BuysNewestFirstAndDeletionSelectsTheRowAbove) {
  KvCDStock* s = bareStock(root, QStringLiteral("Five"));
  // Each buy has as many shares as its day of the month, so a quantity tells which record stands
  // in a row.
  for (int d = 1; d <= 5; ++d) buy(s, day(2026, 3, d), d, "10");
  KvStockBuyListGuiCtrl* list = buysOf(s);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->records().size(), 5);
  EXPECT_EQ(quantityOf(list->records().first()), 5);  // 5 March first
  // Five records and the header row.
  EXPECT_EQ(list->tableView()->numberOfRows(), 6);

  list->selectRow(3);  // 3 March
  EXPECT_FALSE(list->deleteStockItemButton()->isHidden());
  EXPECT_EQ(list->buyInspector()->stockBuy(), list->records().at(2));
  list->removeStockItemAction();
  ASSERT_EQ(list->records().size(), 4);
  // Rows held 5, 4, 3, 2, 1 and the 3 went. The selection moves from row 3 to row 2, which is
  // records().at(1), the buy of 4 shares.
  EXPECT_EQ(list->selectedRow(), 2);
  EXPECT_EQ(quantityOf(list->records().at(1)), 4);

  list->selectRow(1);
  list->removeStockItemAction();
  // The header can't be selected, so deleting the top record keeps row 1, where the next record,
  // the buy of 4 shares, has moved up.
  EXPECT_EQ(list->selectedRow(), 1);
  EXPECT_EQ(quantityOf(list->records().first()), 4);
  EXPECT_EQ(list->buyInspector()->stockBuy(), list->records().first());
}

// With no record left there is no row to fall back on: the selection is -1, not the header's row
// 0, the delete button goes and the inspector shows its label for no selection.
TEST_F(StockLists, DeletingTheOnlyRecordLeavesTheHeaderAndNoSelection) {
  KvCDStock* s = bareStock(root, QStringLiteral("One"));
  buy(s, day(2026, 3, 1), 1, "10");
  KvStockBuyListGuiCtrl* list = buysOf(s);
  list->selectRow(1);
  list->removeStockItemAction();
  EXPECT_TRUE(list->records().isEmpty());
  EXPECT_EQ(list->tableView()->numberOfRows(), 1);
  EXPECT_EQ(list->selectedRow(), -1);
  EXPECT_TRUE(list->deleteStockItemButton()->isHidden());
  EXPECT_EQ(list->buyInspector()->stockBuy(), nullptr);
  EXPECT_FALSE(list->buyInspector()->noSelectionLabel()->isHidden());
}

TEST_F(StockLists, ABuysNewDateResortsAndKeepsItSelected) {
  KvCDStock* s = bareStock(root, QStringLiteral("Dates"));
  KvCDStockBuy* old = buy(s, day(2026, 1, 1), 1, "10");
  buy(s, day(2026, 2, 1), 2, "10");
  buy(s, day(2026, 3, 1), 3, "10");
  KvStockBuyListGuiCtrl* list = buysOf(s);
  // Newest first puts the buy of 1 January in the last row, 3.
  list->selectRow(3);
  KvStockBuyInspectorGuiCtrl* inspector = list->buyInspector();
  ASSERT_EQ(inspector->stockBuy(), old);
  // Calls the inspector as the date field's delegate, without going through the calendar. 10 March
  // is later than the other two dates, so the record has to move from row 3 to row 1.
  inspector->dateViewDidChangeDateWithStringValue(*inspector->dateTextView(), day(2026, 3, 10),
                                                  QString());
  EXPECT_EQ(old->date(), day(2026, 3, 10));
  EXPECT_EQ(list->records().first(), old);
  // The selection follows the record and not the row number. Staying on row 3 would put another
  // buy into the inspector while the user is still editing this one.
  EXPECT_EQ(list->selectedRow(), 1);
  EXPECT_EQ(inspector->stockBuy(), old);
}

// A new buy shows with the keys in its number of shares and no calendar over its buy or sale
// switch and shares: the date's calendar opens once the user goes to the date.
TEST_F(StockLists, ANewBuyStartsInItsSharesWithTheCalendarClosed) {
  KvCDStock* s = bareStock(root, QStringLiteral("New buy"));
  KvStockBuyListGuiCtrl* list = buysOf(s);
  KvStockBuyInspectorGuiCtrl* inspector = list->buyInspector();
  // Qt gives keyboard focus only within the active window, so this comes before the new record
  // asks for it.
  QApplication::setActiveWindow(&window);
  list->addStockItemAction();
  ASSERT_TRUE(inspector->stockBuy());
  KvTextField* shares = inspector->quantityTextField();
  // While a field is edited the focus may lie in its editor instead of the field, so the field,
  // its children and the current editor all count.
  const auto sharesHaveTheKeys = [shares] {
    QWidget* focus = QApplication::focusWidget();
    return focus &&
           (focus == shares || shares->isAncestorOf(focus) || focus == shares->currentEditor());
  };
  // The focus may arrive only after further events, hence the wait. On failure the message names
  // the class of the widget that has it.
  EXPECT_TRUE(kvtest::waitUntil(sharesHaveTheKeys))
      << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                      : "nothing");
  EXPECT_FALSE(inspector->dateTextView()->datePickerisShown());
  // Without this the keys would go to some other widget, or to none.
  if (!sharesHaveTheKeys()) return;
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("12"));
  // During an edit the typed text is in the editor. The field's own text counts only once there is
  // no editor.
  EXPECT_EQ(shares->currentEditor() ? shares->currentEditor()->text() : shares->text(),
            QStringLiteral("12"));
}

TEST_F(StockLists, TwoPriceRecordsAddedOnOneDayTheUndatedOnTop) {
  KvCDStock* s = bareStock(root, QStringLiteral("Manual"));
  KvStockEntryListGuiCtrl* list = pricesOf(s);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->entryInspector(), nullptr);
  // Neither call is given a date. After the second one the earlier record has a day and only the
  // newest is undated, so two additions in a row don't compete for the same day.
  list->addStockItemAction();
  list->addStockItemAction();
  ASSERT_EQ(list->records().size(), 2);
  const auto* top = static_cast<const KvCDStockEntry*>(list->records().first());
  const auto* second = static_cast<const KvCDStockEntry*>(list->records().last());
  EXPECT_FALSE(top->date().isValid());
  EXPECT_TRUE(KvHelper::helper()->sameDateDate2(second->date(), day(2026, 3, 15)));
  EXPECT_EQ(list->selectedRow(), 1);  // the record just added
  EXPECT_EQ(list->entryInspector()->stockEntry(), top);
}

// The list stays open while the source changes, and the same list pointer is used throughout: it
// must rebuild itself, not wait to be opened again. In these calls 1 selects online quotes and 0
// manual prices.
TEST_F(StockLists, PriceListIsReadOnlyForOnlineQuotesAtOnce) {
  KvCDStock* s = bareStock(root, QStringLiteral("Switch"));
  entry(s, day(2026, 3, 2), "5");
  KvStockEntryListGuiCtrl* list = pricesOf(s);
  list->selectRow(1);
  ASSERT_NE(list->entryInspector(), nullptr);
  ASSERT_TRUE(stocks->changeDataSourceForStock(1, s));
  // The inspector is removed, not hidden, so it has to be asked for again after each change of
  // source and no earlier pointer to it may be kept.
  EXPECT_EQ(list->entryInspector(), nullptr);
  EXPECT_EQ(list->inspectorBorder(), nullptr);
  EXPECT_FALSE(list->tableView()->isEnabled());
  EXPECT_EQ(list->selectedRow(), -1);
  EXPECT_TRUE(list->addStockItemButton()->isHidden());
  EXPECT_TRUE(list->deleteStockItemButton()->isHidden());
  // The table takes over the room of the inspector and its border, the whole 900 of the pane.
  EXPECT_EQ(list->tableView()->frame().width(), 900);
  ASSERT_TRUE(stocks->changeDataSourceForStock(0, s));
  EXPECT_NE(list->entryInspector(), nullptr);
  EXPECT_TRUE(list->tableView()->isEnabled());
  EXPECT_FALSE(list->addStockItemButton()->isHidden());
}

TEST_F(StockLists, PriceColumnsFollowTheTableWidth) {
  KvCDStock* s = bareStock(root, QStringLiteral("Columns"));
  entry(s, day(2026, 3, 2), "5");
  KvStockEntryListGuiCtrl* list = pricesOf(s);
  struct Case {
    double tableWidth;
    int columns;
  };
  // The last case repeats the first width, so columns must also go away again when the table
  // shrinks from 600 to 470.
  for (const Case& c : {Case{470, 3}, Case{490, 5}, Case{600, 6}, Case{470, 3}}) {
    SCOPED_TRACE(c.tableWidth);
    // The inspector takes 280 and its border 1, so a table of 470 needs a pane of 751.
    resize(c.tableWidth + 281, 500);
    EXPECT_EQ(list->tableView()->frame().width(), c.tableWidth);
    EXPECT_EQ(list->columnCount(), c.columns);
    // Row 0 is the header and row 1 the only record. Both must have the same number of columns, or
    // the headings would stand over the wrong values.
    for (int row : {0, 1}) {
      auto* view =
          dynamic_cast<KvStockTableViewHeader*>(list->tableView()->osxTableView()->viewAtRow(row));
      ASSERT_NE(view, nullptr);
      EXPECT_EQ(view->columnCount(), c.columns);
    }
  }
}

// ---- Inspectors -----------------------------------------------------------------------------

TEST_F(StockLists, BuyInspectorStoresWhatItReadsAndMarksWhatItCannot) {
  KvCDStock* s = bareStock(root, QStringLiteral("Edit"));
  // The rate of 20 differs from every price used here, so a result worked out from it by mistake
  // would show.
  s->setLast_stock_rate(dec("20"));
  KvCDStockBuy* b = buy(s, day(2026, 3, 1), 3, "10");
  KvStockBuyListGuiCtrl* list = buysOf(s);
  list->selectRow(1);
  KvStockBuyInspectorGuiCtrl* inspector = list->buyInspector();
  ASSERT_EQ(inspector->stockBuy(), b);
  KvTextField* shares = inspector->quantityTextField();

  // A negative number of shares is stored as 0. It is neither turned positive nor refused, unlike
  // the price further down.
  type(shares, QStringLiteral("-5"));
  EXPECT_EQ(b->quantity(), 0);
  type(shares, QStringLiteral("4"));
  EXPECT_EQ(b->quantity(), 4);
  // Empties the record of GUI calls, so that any "buy:" entry found below can only come from the
  // unreadable text.
  gui.calls.clear();
  // Unreadable text changes nothing and stays, marked, for the user to correct.
  type(shares, QStringLiteral("abc"));
  EXPECT_EQ(b->quantity(), 4);
  EXPECT_EQ(shares->text(), QStringLiteral("abc"));
  EXPECT_EQ(shares->cell().markedCharacters().size(), 1);
  EXPECT_TRUE(gui.calls.filter(QStringLiteral("buy:")).isEmpty());

  inspector->priceAmountEditor()->setDecimalValue(dec("-12.5"));
  // Setting the value in code stands for the typing, and the action is then called by hand. The
  // sign is dropped: -12.5 is stored as 12.5.
  inspector->amountChangedAction(*inspector->priceAmountEditor());
  EXPECT_EQ(b->price(), dec("12.5"));

  // A sale: 4 bought at 12.5 in the buy list... as a sale the depot holds nothing.
  EXPECT_EQ(s->numberOfShares(), dec("4"));
  // Segment 1 is the sale. As with the amount, the switch is set first and its action called after
  // it, because the action reads the switch.
  inspector->buySellSwitch()->setSelectedSegment(1);
  inspector->changeBuySell();
  EXPECT_TRUE(b->is_sale());
  EXPECT_EQ(s->numberOfShares(), dec("0"));
  EXPECT_EQ(s->value_of_shares(), dec("0"));
  // The sale brings 4 x 12.5 = 50 with no buy to set against it. As no shares are held, the latest
  // rate of 20 adds nothing.
  EXPECT_EQ(s->win_or_loss_value(), dec("50"));
}

TEST_F(StockLists, PriceDateIsTakenOnlyWhenTheManagerAcceptsIt) {
  KvCDStock* s = bareStock(root, QStringLiteral("Days"));
  KvCDStockEntry* first = entry(s, day(2026, 3, 2), "5");
  entry(s, day(2026, 3, 3), "6");
  KvStockEntryListGuiCtrl* list = pricesOf(s);
  // 3 March is the newer day and takes row 1.
  list->selectRow(2);  // 2 March
  KvStockEntryInspectorGuiCtrl* inspector = list->entryInspector();
  ASSERT_EQ(inspector->stockEntry(), first);
  KvDateTextView& field = *inspector->dateTextView();
  // Taken once, before the loop. It stays right for each case because the refused ones leave the
  // record's date alone; the free day, which does change it, has to be last.
  const QDateTime from = first->date();
  struct Case {
    const char* name;
    QDateTime to;
    QDateTime expected;
  };
  for (const Case& c :
       {Case{"another record's day", day(2026, 3, 3, 9), from}, Case{"empty", QDateTime(), from},
        Case{"own day, other time", day(2026, 3, 2, 18), from},
        Case{"free day", day(2026, 3, 5), day(2026, 3, 5)}}) {
    SCOPED_TRACE(c.name);
    // The method answers with the date the field is to show. Getting the old date back means the
    // change was refused: the day is taken, the date is empty, or only the time of day differs.
    EXPECT_EQ(inspector->realDateForDateViewWhenTryingToChangeDateFromDateToDate(field, from, c.to),
              c.expected);
  }
  EXPECT_EQ(first->date(), day(2026, 3, 5));
  EXPECT_EQ(list->records().first(), first);  // re-sorted, newest day first
  EXPECT_EQ(list->selectedRow(), 1);

  // As with a buy's price the sign of a rate is dropped, while a negative volume becomes 0 and an
  // unreadable one leaves the stored 1200 and stays marked in the field.
  inspector->closeRateAmountEditor()->setDecimalValue(dec("-7.25"));
  inspector->amountChangedAction(*inspector->closeRateAmountEditor());
  EXPECT_EQ(first->close_amount(), dec("7.25"));
  type(inspector->volumeTextField(), QStringLiteral("-3"));
  EXPECT_EQ(first->volume(), dec("0"));
  type(inspector->volumeTextField(), QStringLiteral("1200"));
  EXPECT_EQ(first->volume(), dec("1200"));
  type(inspector->volumeTextField(), QStringLiteral("lots"));
  EXPECT_EQ(first->volume(), dec("1200"));
  EXPECT_EQ(inspector->volumeTextField()->text(), QStringLiteral("lots"));
  EXPECT_EQ(inspector->volumeTextField()->cell().markedCharacters().size(), 1);
}

TEST_F(StockLists, InspectorLayoutAndTabOrder) {
  KvCDStock* s = bareStock(root, QStringLiteral("Layout"));
  buy(s, day(2026, 3, 1), 1, "10");
  entry(s, day(2026, 3, 1), "10");
  KvStockBuyListGuiCtrl* buys = buysOf(s);
  KvStockBuyInspectorGuiCtrl* buyInspector = buys->buyInspector();
  // With no row selected the inspector asks for no more than the height it has. A selected record
  // makes it ask for the height of its fields.
  EXPECT_EQ(buyInspector->neededInspectorHeight(), buyInspector->bounds().height());
  buys->selectRow(1);
  // The price editor ends at 281 + 26 = 307, and a margin of 23 below it gives 330. The same sum
  // for the price inspector's volume field is 483 + 26 + 23 = 532.
  EXPECT_EQ(buyInspector->neededInspectorHeight(), 330);
  EXPECT_EQ(buyInspector->frame(),
            QRectF(900 - 280, 0, 280, buys->contentView()->bounds().height()));
  // 234 is the inspector's 280 less a margin of 23 on either side.
  EXPECT_EQ(buyInspector->priceAmountEditor()->frame(), QRectF(23, 281, 234, 26));
  // Tab: date → buy → sale → shares → price → date.
  QList<QWidget*> loop = buyInspector->keyLoop();
  ASSERT_EQ(loop.size(), 5);
  EXPECT_EQ(loop[1], buyInspector->buySellSwitch()->buttonAtIndex(0));
  EXPECT_EQ(loop[2], buyInspector->buySellSwitch()->buttonAtIndex(1));
  EXPECT_EQ(loop[3], buyInspector->quantityTextField());
  EXPECT_EQ(loop[4], buyInspector->priceAmountEditor()->keyView());
  QApplication::setActiveWindow(&window);
  loop[0]->setFocus();
  // The fifth Tab has to wrap: 5 % 5 is 0, the date again.
  for (int i = 1; i <= 5; ++i) {
    SCOPED_TRACE(i);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QWidget* focus = QApplication::focusWidget();
    QWidget* expected = loop[i % 5];
    // A view in the loop may pass the focus on to a child, so a focused descendant counts as well.
    EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus));
  }

  KvStockEntryListGuiCtrl* prices = pricesOf(s);
  KvStockEntryInspectorGuiCtrl* entryInspector = prices->entryInspector();
  prices->selectRow(1);
  EXPECT_EQ(entryInspector->neededInspectorHeight(), 532);
  EXPECT_EQ(entryInspector->volumeTextField()->frame(), QRectF(23, 483, 234, 26));
  // The list is compared whole, so the order counts too: date, open, close, low, high, volume.
  EXPECT_EQ(entryInspector->keyLoop(),
            (QList<QWidget*>{entryInspector->dateTextView()->keyView(),
                             entryInspector->openRateAmountEditor()->keyView(),
                             entryInspector->closeRateAmountEditor()->keyView(),
                             entryInspector->lowRateAmountEditor()->keyView(),
                             entryInspector->highRateAmountEditor()->keyView(),
                             entryInspector->volumeTextField()}));
}

// On a pane narrower than a window at ratio 1 leaves it (a small screen at ratio 2) both lists and
// their inspectors share it: the inspector gives way, lies whole inside the pane with its fields
// narrowing with it, and the list keeps a strip beside it.
TEST_F(StockLists, OnANarrowPaneTheListAndItsInspectorShareTheWidth) {
  KvCDStock* s = bareStock(root, QStringLiteral("Narrow"));
  buy(s, day(2026, 3, 1), 1, "10");
  entry(s, day(2026, 3, 1), "10");
  // Expected inspector width for each pane width. It keeps its full 280 down to a pane of 599, is
  // 180 at both 459 and 300, and falls below that only on the narrowest pane.
  const struct {
    double width;
    double inspector;
  } cases[] = {{900, 280}, {599, 280}, {520, 202}, {459, 180}, {300, 180}, {219, 152}};
  // Each list is opened once and then taken through the widths from wide to narrow, so an
  // inspector that already has its fields must lay them out again.
  for (const bool prices : {false, true}) {
    KvStockEntryListGuiCtrl* entries = prices ? pricesOf(s) : nullptr;
    KvStockBuyListGuiCtrl* buys = prices ? nullptr : buysOf(s);
    KvStockGeneralListGuiCtrl* list = prices ? static_cast<KvStockGeneralListGuiCtrl*>(entries)
                                             : static_cast<KvStockGeneralListGuiCtrl*>(buys);
    ASSERT_TRUE(list && list->inspector());
    list->selectRow(1);
    // The inspector's fields are made for the first record it shows.
    QWidget* field = prices ? static_cast<QWidget*>(entries->entryInspector()->dateTextView())
                            : static_cast<QWidget*>(buys->buyInspector()->dateTextView());
    ASSERT_TRUE(field);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(prices ? "prices " : "buys ") + std::to_string(int(c.width)));
      resize(c.width, 600);
      const QRectF pane = list->contentView()->bounds();
      ASSERT_EQ(pane.width(), c.width);
      const QRectF inspector = list->inspector()->frame();
      EXPECT_EQ(inspector.width(), c.inspector);
      EXPECT_EQ(inspector.right(), pane.right());
      // The tightest case is the pane of 219: 219 - 152 leaves 67 for the list and the border.
      EXPECT_GE(inspector.left(), 60) << "no list left beside the inspector";
      // Table, border and inspector meet edge to edge, with neither a gap nor an overlap.
      EXPECT_EQ(list->tableView()->frame().right(), list->inspectorBorder()->frame().left());
      EXPECT_EQ(list->inspectorBorder()->frame().right(), inspector.left());
      // The field may lie in nested views, so its place is mapped into the inspector before it is
      // compared with the inspector's width.
      const QRect at(field->mapTo(list->inspector(), QPoint(0, 0)), field->size());
      EXPECT_LE(at.right(), int(inspector.width())) << "a field past the inspector's edge";
      EXPECT_GE(at.width(), 100);
    }
  }
}

TEST_F(StockLists, AnUndoneRecordEmptiesTheInspector) {
  KvCDStock* s = bareStock(root, QStringLiteral("Undo"));
  KvCDStockBuy* b = buy(s, day(2026, 3, 1), 1, "10");
  KvStockBuyListGuiCtrl* list = buysOf(s);
  list->selectRow(1);
  ASSERT_EQ(list->buyInspector()->stockBuy(), b);
  // Deletes the record through its context and past the list's own remove action, so the list
  // hears nothing from itself. From here on b must not be read.
  b->managedObjectContext()->deleteObject(b);
  b->managedObjectContext()->processPendingChanges();
  // The manager's notice names no record. The list has to reload and find out for itself that the
  // one in its inspector is gone.
  stocks->guiUpdateStockBuyKeyPath(nullptr, QString());
  EXPECT_EQ(list->buyInspector()->stockBuy(), nullptr);
  EXPECT_TRUE(list->records().isEmpty());
}

}  // namespace
