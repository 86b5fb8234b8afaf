// The inspector hosted by the transaction list: what it shows for the rows the user selects and
// what its edits do to the list, the day balances and the account balance, undone again.
#include "EntryPaneTestSupport.h"
#include "KvAmountEditorView.h"
#include "KvCCurrencyManager.h"
#include "KvCDDayBalance.h"
#include "KvDateTextView.h"
#include "KvEntryPaneHeaderView.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransferPartnerChooser.h"
#include "UndoManager.h"

using namespace inspectortest;

namespace {

class InspectorList : public InspectorFixture {};

kvp::Decimal inspectorListSum(const QList<KvCDEntry*>& entries) {
  kvp::Decimal sum;
  for (const KvCDEntry* entry : entries)
    if (entry->is_active()) sum = sum + entry->amount();
  return sum;
}

}  // namespace

TEST_F(InspectorList, SelectedRowsShowTheLedgerAndEditsReachTheListAndTheBalances) {
  KvCDCategory* food = category(QStringLiteral("Food"));
  KvCDCategory* rent = category(QStringLiteral("Rent"));
  QList<KvCDEntry*> entries;
  QList<KvCDSplitEntry*> splits;
  for (int i = 0; i < 20; ++i) {
    KvCDEntry* entry = add(giro, 1 + i % 10, QByteArray::number(-(i + 1) * 3 - 0.25).constData(),
                           QStringLiteral("Entry %1").arg(i));
    entry->setCategory(i % 2 ? food : rent);
    entry->setTransfer_text(QStringLiteral("Partner %1").arg(i % 4));
    splits << split(entry, QByteArray::number(-(i + 1)).constData());
    entries << entry;
  }
  db->managedObjectContext()->processPendingChanges();
  KvTransactionListGuiCtrl list(tm);
  list.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
  list.setAccounts({giro});
  KvEntryInspectorGuiCtrl* shown = list.inspector();
  ASSERT_NE(shown, nullptr);
  const auto currency = [](const kvp::Decimal& amount) {
    return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
        amount, QStringLiteral("EUR"));
  };
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    list.showSplitsForEntry(entries[i], false);
    for (KvCDBasisEntry* object : QList<KvCDBasisEntry*>{entries[i], splits[i]}) {
      list.osx_selectRowsInIndexSet(list.indexSetForEntries({object}));
      ASSERT_EQ(shown->transactions(), QList<KvCDBasisEntry*>{object});
      EXPECT_EQ(*shown->amountField()->decimalValue(), object->amount());
      EXPECT_EQ(shown->headerView()->mainInfoString(), currency(object->amount()));
      EXPECT_EQ(static_cast<const KvCDCategory*>(
                    shown->categoryPopUp()->selectedItem()->representedObject().get()),
                object->category());
      EXPECT_EQ(shown->transferPartnerChooser()->transferPartnerTextField()->text(),
                object->transfer_text());
      if (object == entries[i])
        EXPECT_EQ(shown->dateField()->date().date(), entries[i]->date().date());
    }
  }

  // Edits through the fields of the third entry.
  KvCDEntry* edited = entries[2];
  list.osx_selectRowsInIndexSet(list.indexSetForEntries({edited}));
  const kvp::Decimal before = giro->computedBalance();
  const kvp::Decimal dayBefore = edited->day_balance()->end_balance();
  auto* undo = db->managedObjectContext()->undoManager();
  undo->beginUndoGrouping();
  shown->changeAmountTo(inspDec("-100"));
  shown->changeCategoryFromMenu(shown->categoryPopUp()->menu()->itemWithRepresentedObject(food));
  shown->transferPartnerChooser()->transferPartnerTextField()->setText(QStringLiteral("Baker"));
  shown->transferPartnerChooser()->controlTextDidChange(
      *shown->transferPartnerChooser()->transferPartnerTextField());
  shown->transferPartnerChooser()->transferTextFieldAction();
  undo->endUndoGrouping();
  EXPECT_EQ(edited->amount(), inspDec("-100"));
  EXPECT_EQ(edited->category(), food);
  EXPECT_EQ(edited->transfer_text(), QStringLiteral("Baker"));
  const kvp::Decimal change = inspDec("-100") - inspDec("-9.25");
  EXPECT_EQ(edited->day_balance()->end_balance(), dayBefore + change);
  EXPECT_EQ(giro->computedBalance(), before + change);
  EXPECT_EQ(edited->day_balance()->end_balance() - edited->day_balance()->start_balance(),
            inspectorListSum(edited->day_balance()->entries()));
  EXPECT_EQ(shown->headerView()->mainInfoString(), currency(inspDec("-100")));

  undo->undo();
  EXPECT_EQ(edited->amount(), inspDec("-9.25"));
  EXPECT_EQ(edited->category(), rent);
  EXPECT_EQ(edited->transfer_text(), QStringLiteral("Partner 2"));
  EXPECT_EQ(giro->computedBalance(), before);
  EXPECT_EQ(edited->day_balance()->end_balance(), dayBefore);
  EXPECT_EQ(*shown->amountField()->decimalValue(), inspDec("-9.25"));
  EXPECT_EQ(shown->headerView()->mainInfoString(), currency(inspDec("-9.25")));
  list.setAccounts({});
}
