// The inspector hosted by the transaction list: what it shows for the rows the user selects and
// what its edits do to the list, the day balances and the account balance, undone again; once on
// a small ledger of its own and once on the shared fixture database with the sidebar beside it.
#include "EntryPaneTestSupport.h"
#include "GuiFixtureDatabase.h"
#include "KvAccountOrganizerLayer.h"
#include "KvAccountSectionCtrl.h"
#include "KvAmountLayerCtrl.h"
#include "KvAmountView.h"
#include "KvDayBalanceCellView.h"
#include "KvEntryCell.h"
#include "KvHelperGui.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvOsxTableView.h"
#include "KvTableView.h"
#include "TestEnvironment.h"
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

// Drives the transaction list and its inspector together: a row is selected through the list, the
// inspector's fields are compared with the selected object, then one entry is edited through the
// inspector's own controls and the result is read back from the entry, its day balance and its
// account. Both tests put their three edits into one undo group, so a single undo has to bring the
// earlier state back. The first test works on twenty entries with known amounts; the second
// samples a large database, processes pending changes before it reads the drawn rows, and waits
// for the sidebar's amount.
class InspectorList : public InspectorFixture {};

// Adds up what a day's entries should move its balance by. Inactive entries are left out, and an
// empty list gives a default Decimal. Active entries of -9.25 and -39.25 give -48.50.
kvp::Decimal inspectorListSum(const QList<KvCDEntry*>& entries) {
  kvp::Decimal sum;
  for (const KvCDEntry* entry : entries)
    if (entry->is_active()) sum = sum + entry->amount();
  return sum;
}

// The shared fixture database of the GUI tests (12 accounts in folders, 1,000 entries, splits
// and transfers) on the inspector's managers.
class InspectorOnFixtureDatabase : public InspectorFixture {
 protected:
  // The base SetUp has to run first, because the database is built with its accounts and
  // transactions manager.
  void SetUp() override {
    InspectorFixture::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so the failure is asked
    // for here before its managers are used.
    if (HasFatalFailure()) return;
    data = guifixture::buildFixtureDatabase(accounts, tm);
    db->managedObjectContext()->processPendingChanges();
  }
  guifixture::FixtureDatabase data;
};

// Gives nullptr when the pop-up has no selected item or the item carries no object, so it can be
// compared directly with the category of an entry that has none. The cast is unchecked: the
// selected item's object must be a KvCDCategory.
const KvCDCategory* shownCategory(KvEntryInspectorGuiCtrl& inspector) {
  const KvMenuItem* item = inspector.categoryPopUp()->selectedItem();
  return item ? static_cast<const KvCDCategory*>(item->representedObject().get()) : nullptr;
}

}  // namespace

TEST_F(InspectorList, SelectedRowsShowTheLedgerAndEditsReachTheListAndTheBalances) {
  KvCDCategory* food = category(QStringLiteral("Food"));
  KvCDCategory* rent = category(QStringLiteral("Rent"));
  QList<KvCDEntry*> entries;
  QList<KvCDSplitEntry*> splits;
  for (int i = 0; i < 20; ++i) {
    // Amounts run from -3.25 (i = 0) to -60.25 (i = 19), so each entry can be told apart by its
    // amount. The second argument repeats after ten: i = 2 and i = 12 both pass 3.
    KvCDEntry* entry = add(giro, 1 + i % 10, QByteArray::number(-(i + 1) * 3 - 0.25).constData(),
                           QStringLiteral("Entry %1").arg(i));
    entry->setCategory(i % 2 ? food : rent);
    entry->setTransfer_text(QStringLiteral("Partner %1").arg(i % 4));
    splits << split(entry, QByteArray::number(-(i + 1)).constData());
    entries << entry;
  }
  db->managedObjectContext()->processPendingChanges();
  KvTransactionListGuiCtrl list(tm);
  // Passes two null dates as the ends of the period; the loop below needs every one of the twenty
  // entries to have a row.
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
    // Unfolds the entry's splits first, so that the split also has a row for indexSetForEntries to
    // find.
    list.showSplitsForEntry(entries[i], false);
    for (KvCDBasisEntry* object : QList<KvCDBasisEntry*>{entries[i], splits[i]}) {
      list.osx_selectRowsInIndexSet(list.indexSetForEntries({object}));
      // Fatal on purpose: if the selection did not reach the inspector, the field checks below
      // would compare against another object.
      ASSERT_EQ(shown->transactions(), QList<KvCDBasisEntry*>{object});
      // A split shows in the account's direction, as its row does.
      const kvp::Decimal amount = object == splits[i] && entries[i]->amount().isNegative()
                                      ? object->amount().negated()
                                      : object->amount();
      EXPECT_EQ(*shown->amountField()->decimalValue(), amount);
      EXPECT_EQ(shown->headerView()->mainInfoString(), currency(amount));
      EXPECT_EQ(static_cast<const KvCDCategory*>(
                    shown->categoryPopUp()->selectedItem()->representedObject().get()),
                object->category());
      EXPECT_EQ(shown->transferPartnerChooser()->transferPartnerTextField()->text(),
                object->transfer_text());
      // The date is compared for the entry only, not for its split.
      if (object == entries[i]) {
        EXPECT_EQ(shown->dateField()->date().date(), entries[i]->date().date());
      }
    }
  }

  // Edits through the fields of the third entry.
  KvCDEntry* edited = entries[2];
  list.osx_selectRowsInIndexSet(list.indexSetForEntries({edited}));
  // Both balances are read before the edit, since the checks after it and after the undo are made
  // relative to them.
  const kvp::Decimal before = giro->computedBalance();
  const kvp::Decimal dayBefore = edited->day_balance()->end_balance();
  auto* undo = db->managedObjectContext()->undoManager();
  // The group makes the amount, category and partner changes one undo step. Without it the single
  // undo() below could not be expected to take back all three.
  undo->beginUndoGrouping();
  shown->changeAmountTo(inspDec("-100"));
  shown->changeCategoryFromMenu(shown->categoryPopUp()->menu()->itemWithRepresentedObject(food));
  // Setting the text from code stands in for typing, so the change handler and the field's action
  // are called by hand, in the order a user would cause them.
  shown->transferPartnerChooser()->transferPartnerTextField()->setText(QStringLiteral("Baker"));
  shown->transferPartnerChooser()->controlTextDidChange(
      *shown->transferPartnerChooser()->transferPartnerTextField());
  shown->transferPartnerChooser()->transferTextFieldAction();
  undo->endUndoGrouping();
  EXPECT_EQ(edited->amount(), inspDec("-100"));
  EXPECT_EQ(edited->category(), food);
  EXPECT_EQ(edited->transfer_text(), QStringLiteral("Baker"));
  // -100 - (-9.25) = -90.75. The day's end balance and the account balance must both move by
  // exactly this difference, whatever the other entries add up to.
  const kvp::Decimal change = inspDec("-100") - inspDec("-9.25");
  EXPECT_EQ(edited->day_balance()->end_balance(), dayBefore + change);
  EXPECT_EQ(giro->computedBalance(), before + change);
  // Invariant of a day balance: its end minus its start equals the sum of its active entries. It
  // is checked apart from the shifted end balance, which would not notice a wrong start.
  EXPECT_EQ(edited->day_balance()->end_balance() - edited->day_balance()->start_balance(),
            inspectorListSum(edited->day_balance()->entries()));
  EXPECT_EQ(shown->headerView()->mainInfoString(), currency(inspDec("-100")));

  undo->undo();
  // The values given at i = 2: -(2 + 1) * 3 - 0.25 = -9.25, rent because i is even, and "Partner
  // 2" from 2 % 4.
  EXPECT_EQ(edited->amount(), inspDec("-9.25"));
  EXPECT_EQ(edited->category(), rent);
  EXPECT_EQ(edited->transfer_text(), QStringLiteral("Partner 2"));
  EXPECT_EQ(giro->computedBalance(), before);
  EXPECT_EQ(edited->day_balance()->end_balance(), dayBefore);
  // The entry stays selected during the undo, so its fields have to refresh without a new
  // selection.
  EXPECT_EQ(*shown->amountField()->decimalValue(), inspDec("-9.25"));
  EXPECT_EQ(shown->headerView()->mainInfoString(), currency(inspDec("-9.25")));
  list.setAccounts({});
}

TEST_F(InspectorOnFixtureDatabase, SelectedRowsShowTheLedgerAndEditsReachListDayAndSidebar) {
  KvCDCategory* food = category(QStringLiteral("Food"));
  KvCDCategory* rent = category(QStringLiteral("Rent"));
  KvTransactionListGuiCtrl list(tm);
  // The list gets a real size because the checks further down scroll to rows and read their cell
  // views.
  list.listView()->setFrame(QRectF(0, 0, 1000, 700));
  list.transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
  list.setAccounts(data.accounts);
  KvOsxTableView* table = list.tableView()->osxTableView();
  // The sidebar is given its size and database before its structure and layout are updated;
  // expectShown later asks it for the account's row layer.
  KvOrganizerGuiCtrl sidebar(nullptr);
  sidebar.organizerView()->resize(300, 600);
  sidebar.setOpenDatabaseManager(db.get());
  sidebar.updateStructure();
  sidebar.updateLayout();

  // 20 entries without splits or transfer and 20 splits, spread over the whole list; a third of
  // them get a category and half of them a partner text through the manager first.
  QList<KvCDEntry*> plain, owners;
  // Sorts the entry rows into two pools: those with splits go to owners, the others to plain. Day
  // rows and entries with a transfer entry are passed over.
  for (const auto& row : list.tableViewContents())
    if (const auto* entry = std::get_if<KvCDEntry*>(&row); entry && !(*entry)->transfer_entry())
      ((*entry)->countOfSplits() ? owners : plain) << *entry;
  // The minimum sizes keep the stride below from becoming zero, which would pick the same entry
  // twenty times.
  ASSERT_GE(plain.size(), 200);
  ASSERT_GE(owners.size(), 20);
  QList<KvCDEntry*> entries;
  QList<KvCDSplitEntry*> splits;
  for (int i = 0; i < 20; ++i) {
    // An even stride through the pool: with 430 plain entries it is 430 / 20 = 21, so the picks
    // are 0, 21, 42 and so on up to 399.
    entries << plain[i * (plain.size() / 20)];
    KvCDEntry* owner = owners[i * (owners.size() / 20)];
    // The modulo varies which split is taken and stays in range: i = 7 with an owner of three
    // splits takes number 1.
    splits << owner->splits()[i % owner->countOfSplits()];
  }
  for (int i = 0; i < 20; ++i) {
    // i = 0, 3, 6 and so on get food, i = 1, 4, 7 and so on get rent, and i = 2, 5, 8 and so on
    // are given nothing. The edit below relies on the rent positions.
    KvCDCategory* given = i % 3 == 0 ? food : i % 3 == 1 ? rent : nullptr;
    if (given) {
      ASSERT_TRUE(tm->changeCategoryToForTransaction(given, entries[i]));
      ASSERT_TRUE(tm->changeCategoryToForSplit(given, splits[i]));
    }
    if (i % 2) {
      ASSERT_TRUE(tm->changeTransferTextForEntry(QStringLiteral("Partner %1").arg(i), entries[i]));
      ASSERT_TRUE(tm->changeTransferTextForEntry(QStringLiteral("Part %1").arg(i), splits[i]));
    }
  }
  db->managedObjectContext()->processPendingChanges();

  KvEntryInspectorGuiCtrl* shown = list.inspector();
  ASSERT_NE(shown, nullptr);
  const auto currency = [](const kvp::Decimal& amount, const KvCDBasisEntry* object) {
    return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
        amount, object->account()->currency());
  };
  QList<KvCDBasisEntry*> selected;
  for (int i = 0; i < 20; ++i) {
    // All the owners are unfolded before anything is selected, so the split rows are there for the
    // whole selection loop.
    list.showSplitsForEntry(splits[i]->entry(), false);
    selected << entries[i] << splits[i];
  }
  for (KvCDBasisEntry* object : selected) {
    SCOPED_TRACE(object->amount().toString().toStdString());
    list.osx_selectRowsInIndexSet(list.indexSetForEntries({object}));
    ASSERT_EQ(shown->transactions(), QList<KvCDBasisEntry*>{object});
    // A split shows in the account's direction, as its row does.
    const auto* part = dynamic_cast<const KvCDSplitEntry*>(object);
    const kvp::Decimal amount = part && part->entry()->amount().isNegative()
                                    ? object->amount().negated()
                                    : object->amount();
    EXPECT_EQ(*shown->amountField()->decimalValue(), amount);
    EXPECT_EQ(shown->headerView()->mainInfoString(), currency(amount, object));
    // Goes through the helper because objects without a category are among the selected ones.
    EXPECT_EQ(shownCategory(*shown), object->category());
    EXPECT_EQ(shown->transferPartnerChooser()->transferPartnerTextField()->text(),
              object->transfer_partner_description());
    if (auto* entry = dynamic_cast<KvCDEntry*>(object)) {
      EXPECT_EQ(shown->dateField()->date().date(), entry->date().date());
    }
  }

  // An entry of an account the sidebar shows (not in the closed "Savings" folder), rent before.
  KvCDEntry* edited = nullptr;
  // Starts at 1 in steps of 3 to visit just the entries that were given rent, and stops at the
  // first one outside the savings folder.
  for (int i = 1; i < 20 && !edited; i += 3)
    if (entries[i]->account()->list() != data.savings) edited = entries[i];
  ASSERT_NE(edited, nullptr);
  ASSERT_EQ(edited->category(), rent);
  KvCDAccount* account = edited->account();
  KvCDDayBalance* day = edited->day_balance();
  // The row is looked up once and used again after the edit and the undo, which holds as long as
  // neither adds or removes rows above it. The dayBalance() comparison in expectShown would show a
  // shift.
  const int dayRow =
      int(list.tableViewContents().indexOf(KvTransactionListGuiCtrl::RowObject(day)));
  ASSERT_GE(dayRow, 0);
  const kvp::Decimal amountBefore = edited->amount();
  const QString partnerBefore = edited->transfer_text();
  const kvp::Decimal balanceBefore = account->computedBalance();
  const kvp::Decimal dayBefore = day->end_balance();
  // What the list row, the day row and the sidebar row show.
  const auto expectShown = [&](const kvp::Decimal& amount, const QString& partner,
                               const kvp::Decimal& dayEnd, const kvp::Decimal& balance) {
    EXPECT_EQ(edited->amount(), amount);
    EXPECT_EQ(day->end_balance(), dayEnd);
    EXPECT_EQ(day->end_balance() - day->start_balance(), inspectorListSum(day->entries()));
    EXPECT_EQ(account->computedBalance(), balance);
    // Scrolls first so that the table has a view for the row. The entry's index is looked up anew
    // on each call.
    list.osx_scrollToRowsInIndexSet({list.indexOfObject(edited)});
    auto* cell = dynamic_cast<KvEntryCell*>(table->viewAtRow(list.indexOfObject(edited)));
    // A fatal failure in here leaves the lambda alone; the test body goes on after the call.
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->entry(), edited);
    EXPECT_EQ(cell->amountDrawing().numValue(), std::optional<kvp::Decimal>(amount));
    // The partner may stand in either field, and the second field may be missing. The line break
    // keeps a name from matching across the end of one text and the start of the other.
    const QString texts = cell->titleTextField()->text() + QLatin1Char('\n') +
                          (cell->subTextField() ? cell->subTextField()->text() : QString());
    // Every string contains the empty string, so an entry without a partner text has nothing to
    // look for.
    if (!partner.isEmpty()) {
      EXPECT_TRUE(texts.contains(partner)) << texts.toStdString();
    }
    // Covers the states before the edit and after the undo, where the edited name must not be
    // drawn.
    if (partner != QStringLiteral("Baker")) {
      EXPECT_FALSE(texts.contains(QStringLiteral("Baker")));
    }
    list.osx_scrollToRowsInIndexSet({dayRow});
    auto* dayView = dynamic_cast<KvDayBalanceCellView*>(table->rowViewAtRow(dayRow));
    ASSERT_NE(dayView, nullptr);
    EXPECT_EQ(dayView->dayBalance(), day);
    EXPECT_TRUE(dayView->accessibleName().endsWith(
        KvHelperGui::speechableStringForAmountWithCurrency(dayEnd, account->currency())))
        << dayView->accessibleName().toStdString();
    auto* row = dynamic_cast<KvAccountOrganizerLayer*>(
        sidebar.accountSectionCtrl()->layerForElement(account));
    ASSERT_NE(row, nullptr);
    // The sidebar's amount may arrive later than the ledger's, so it is waited for rather than
    // read once.
    EXPECT_TRUE(kvtest::waitUntil([&] {
      return row->amountLayerCtrl()->numValue() == std::optional<kvp::Decimal>(balance);
    })) << row->amountLayerCtrl()->numValue().value_or(kvp::Decimal()).toString().toStdString();
  };
  // Checks the starting state with the same lambda, so that a later mismatch can be put down to
  // the edit or the undo.
  expectShown(amountBefore, partnerBefore, dayBefore, balanceBefore);

  list.osx_selectRowsInIndexSet(list.indexSetForEntries({edited}));
  ASSERT_EQ(shown->transactions(), QList<KvCDBasisEntry*>{edited});
  auto* undo = db->managedObjectContext()->undoManager();
  undo->beginUndoGrouping();
  // The entry's amount depends on the fixture, so the edit is relative: an entry of -20 would
  // become -120.01, and the day and account balances must each fall by the same 100.01.
  const kvp::Decimal changed = amountBefore - inspDec("100.01");
  shown->changeAmountTo(changed);
  shown->changeCategoryFromMenu(shown->categoryPopUp()->menu()->itemWithRepresentedObject(food));
  shown->transferPartnerChooser()->transferPartnerTextField()->setText(QStringLiteral("Baker"));
  shown->transferPartnerChooser()->controlTextDidChange(
      *shown->transferPartnerChooser()->transferPartnerTextField());
  shown->transferPartnerChooser()->transferTextFieldAction();
  undo->endUndoGrouping();
  // Pending changes are processed before the drawn rows and the sidebar are compared, here and
  // again after the undo.
  db->managedObjectContext()->processPendingChanges();
  EXPECT_EQ(edited->category(), food);
  EXPECT_EQ(edited->transfer_text(), QStringLiteral("Baker"));
  EXPECT_EQ(shown->headerView()->mainInfoString(), currency(changed, edited));
  expectShown(changed, QStringLiteral("Baker"), dayBefore - inspDec("100.01"),
              balanceBefore - inspDec("100.01"));

  undo->undo();
  db->managedObjectContext()->processPendingChanges();
  EXPECT_EQ(edited->category(), rent);
  EXPECT_EQ(edited->transfer_text(), partnerBefore);
  EXPECT_EQ(*shown->amountField()->decimalValue(), amountBefore);
  EXPECT_EQ(shownCategory(*shown), rent);
  EXPECT_EQ(shown->headerView()->mainInfoString(), currency(amountBefore, edited));
  expectShown(amountBefore, partnerBefore, dayBefore, balanceBefore);
  // Takes the database from the sidebar and the accounts from the list while the fixture's
  // database still exists.
  sidebar.setOpenDatabaseManager(nullptr);
  list.setAccounts({});
}
