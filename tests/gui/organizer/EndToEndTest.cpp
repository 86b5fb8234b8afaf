// The sidebar over the shared fixture database: every shown total equals the ledger's, and the
// ledger program over a journal of the same entries agrees; an import updates only the rows of
// the account concerned.
#include <gtest/gtest.h>

#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtGui/QDrag>
#include <QtGui/QMouseEvent>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTextStream>

#include <map>

#include "FetchRequest.h"
#include "GuiFixtureDatabase.h"
#include "LedgerJournal.h"
#include "KeyedArchiver.h"
#include "KvCDEntry.h"
#include "ManagedObjectContext.h"
#include "ObjectID.h"
#include "UndoManager.h"
#include "KvAccountListOrganizerLayer.h"
#include "KvAccountOrganizerLayer.h"
#include "KvAmountLayerCtrl.h"
#include "KvFundsOrganizerLayer.h"
#include "DatabaseTestSupport.h"
#include "OrganizerTestSupport.h"

using namespace organizertest;

namespace {

// Runs the sidebar over a filled database and compares three sources: the number in a row's layer,
// the balance the model computes, and the balance the ledger program derives from the entries.
class OrganizerEndToEndTest : public OrganizerFixture {
 protected:
  // The base SetUp has to come first, as it creates the accounts and transaction managers used
  // here. It also laid the sidebar out over an empty database, so the rows for the new accounts
  // need the refresh.
  void SetUp() override {
    OrganizerFixture::SetUp();
    fixture = guifixture::buildFixtureDatabase(accounts, tm);
    refresh();
  }
  // Reads the number from the row's layer and not from the model, so a row that missed an update
  // shows up as a difference. An element without a row gives nullopt, since dynamic_cast of a null
  // pointer is null; so does a row of another kind.
  std::optional<kvp::Decimal> shown(kvp::ManagedObject* element) const {
    KvOrganizerStdElementLayer* row = section()->layerForElement(element);
    if (auto* a = dynamic_cast<KvAccountOrganizerLayer*>(row))
      return a->amountLayerCtrl()->numValue();
    if (auto* f = dynamic_cast<KvAccountListOrganizerLayer*>(row))
      return f->amountLayerCtrl()->numValue();
    return std::nullopt;
  }
  // Each account's balance as the ledger program computes it from a journal of its active
  // entries and its start amount.
  std::map<KvCDAccount*, kvp::Decimal> ledgerBalances() {
    // Accounts go into the journal as Assets:A plus their index in fixture.accounts, so titles
    // with spaces or duplicates cannot disturb the names.
    QList<ledgerjournal::Posting> postings;
    for (KvCDEntry* entry : all<KvCDEntry>(QStringLiteral("Entry"))) {
      if (!entry->is_active() || !entry->day_balance()) continue;
      const int index = int(fixture.accounts.indexOf(entry->day_balance()->account()));
      // indexOf gives -1 for an account that is not one of the fixture's; its entries stay out of
      // the journal.
      if (index < 0) continue;
      postings << ledgerjournal::Posting{entry->day_balance()->date().date(),
                                         QStringLiteral("Assets:A%1").arg(index), entry->amount(),
                                         QChar()};
    }
    std::map<KvCDAccount*, kvp::Decimal> balances;
    // Every account starts with its start amount, so one without any posting still has a balance
    // in the map.
    for (KvCDAccount* account : fixture.accounts) balances[account] = account->start_amount();
    for (const auto& [name, total] : ledgerjournal::balances(postings, QStringLiteral("^Assets"))) {
      // Turns the name back into the index: "Assets:A" has 8 characters, so "Assets:A11" leaves
      // "11" and means fixture.accounts[11]. The assignment below replaces the stored value, which
      // is why it adds the start amount again.
      const int index = name.mid(QStringLiteral("Assets:A").size()).toInt();
      balances[fixture.accounts[index]] = fixture.accounts[index]->start_amount() + total;
    }
    return balances;
  }
  // Adds up a folder recursively, leaving out accounts not included in the funds and disabled
  // subfolders with all they contain. With accounts of 100 and 40, the second excluded, and an
  // enabled subfolder worth 25, the sum is 125. The enabled flag of the list passed in is not
  // looked at. Every included account must be in the map, as at() throws otherwise.
  kvp::Decimal folderSum(KvCDAccountList* list, const std::map<KvCDAccount*, kvp::Decimal>& b) {
    kvp::Decimal sum;
    for (KvCDAccountListObject* member : list->listObjects()) {
      if (auto* account = dynamic_cast<KvCDAccount*>(member)) {
        if (account->included_in_funds()) sum = sum + b.at(account);
      } else if (auto* folder = dynamic_cast<KvCDAccountList*>(member)) {
        if (folder->enabled()) sum = sum + folderSum(folder, b);
      }
    }
    return sum;
  }

  // Drags a row by the mouse and drops it at `target` (the system's drag loop stands in).
  bool dragRowTo(kvp::ManagedObject* element, const QPointF& target) {
    bool dropped = false;
    // The handler drops at once when the view begins a drag. If no drag begins, `dropped` stays
    // false and the caller's assertion fails. It refers to locals of this function, so it is
    // cleared again before returning.
    view()->setDragBeginHandler([&](QDrag&) {
      view()->updateDraggingWithLocalPoint(target);
      dropped = view()->performDragOperation();
    });
    const QPointF point = ctrl->frameOfElement(element).center();
    // The jump keeps this press far from the previous one, so that it does not count as a double
    // click.
    clock += 5000;
    // All three events are at the same point and differ in type and time. On the first call the
    // press is stamped 6000 and the moves 6010 and 6300.
    for (const auto& [type, time] :
         {std::pair{QEvent::MouseButtonPress, clock}, std::pair{QEvent::MouseMove, clock + 10},
          std::pair{QEvent::MouseMove, clock + 300}}) {
      QMouseEvent event(type, point, view()->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                        Qt::NoModifier);
      event.setTimestamp(time);
      QCoreApplication::sendEvent(view(), &event);
    }
    view()->setDragBeginHandler({});
    return dropped;
  }
  // The view's y runs downwards, so three quarters of the height lies in the lower half: a row at
  // y 100 that is 40 high gives y 130.
  QPointF lowerHalf(kvp::ManagedObject* element) const {
    const QRectF frame = ctrl->frameOfElement(element);
    return QPointF(frame.center().x(), frame.y() + frame.height() * 0.75);
  }
  // Every row and the funds line agree with the ledger program.
  void expectSidebarAgreesWithLedger() {
    // The model is checked against the ledger program first, then the row against the model, so a
    // failure tells a wrong balance from a stale row. Elements that have no row skip the second
    // check.
    const auto balances = ledgerBalances();
    for (KvCDAccount* account : fixture.accounts) {
      SCOPED_TRACE(account->title().toStdString());
      EXPECT_EQ(account->computedBalance(), balances.at(account));
      if (section()->layerForElement(account)) {
        EXPECT_EQ(shown(account), std::optional<kvp::Decimal>(account->computedBalance()));
      }
    }
    for (KvCDAccountList* folder : {fixture.household, fixture.travel, fixture.savings}) {
      SCOPED_TRACE(folder->title().toStdString());
      EXPECT_EQ(folder->amount(), folderSum(folder, balances));
      if (section()->layerForElement(folder)) {
        EXPECT_EQ(shown(folder), std::optional<kvp::Decimal>(folder->amount()));
      }
    }
  }

  guifixture::FixtureDatabase fixture;
  quint64 clock = 1000;
};

TEST_F(OrganizerEndToEndTest, DraggingRowsAndAnEntryKeepsSidebarAndLedgerInStep) {
  KvCDAccount* moved = nullptr;
  KvCDAccount* other = nullptr;
  // Takes the first two accounts that lie directly in the root folder, so both drags start outside
  // any subfolder.
  for (KvCDAccount* account : fixture.accounts) {
    if (account->list() != root()) continue;
    if (!moved)
      moved = account;
    else if (!other)
      other = account;
  }
  ASSERT_TRUE(moved && other);
  KvCDEntry* entry = nullptr;
  // The loop does not stop at a match, so the last fitting entry is used. Entries linked to a
  // transfer entry are left out, which keeps the expected change to the two accounts compared
  // below.
  for (KvCDEntry* candidate : all<KvCDEntry>(QStringLiteral("Entry")))
    if (candidate->is_active() && candidate->day_balance() &&
        candidate->day_balance()->account() == moved && !candidate->transfer_entry())
      entry = candidate;
  ASSERT_TRUE(entry);
  const kvp::Decimal movedBefore = moved->computedBalance();
  const kvp::Decimal otherBefore = other->computedBalance();
  const QList<KvCDAccountListObject*> rootBefore = root()->listObjects();
  // Changes still pending are processed before the group opens, so they do not become part of what
  // the single undo takes back.
  context()->processPendingChanges();
  context()->undoManager()->beginUndoGrouping();

  // Into the open "Household" folder (its lower half), then back before "Household".
  ASSERT_TRUE(dragRowTo(moved, lowerHalf(fixture.household)));
  EXPECT_EQ(moved->list(), fixture.household);
  EXPECT_EQ(fixture.household->listObjects().first(), moved);
  expectSidebarAgreesWithLedger();
  // `moved` is now the first member of "Household", so a drop on its lower half puts `other` right
  // after it, at index 1. The target is worked out from the layout after the first drop.
  ASSERT_TRUE(dragRowTo(other, lowerHalf(moved)));
  EXPECT_EQ(other->list(), fixture.household);
  EXPECT_EQ(fixture.household->listObjects().indexOf(other), 1);

  // An entry dropped on the other account and moved there.
  context()->obtainPermanentIDsForObjects({entry, moved});
  QMimeData data;
  data.setData(KvOrganizerMacView::kTransactionDragType,
               kvp::KeyedArchiver::archivedDataWithRootObject(QVariantMap{
                   {"EntryObjectID", entry->objectID().URIRepresentation().toString()},
                   {"SouceAccountID", moved->objectID().URIRepresentation().toString()}}));
  // Stands in for the database window and collects the errors presented to it, which is how the
  // test gets at the question that the drop raises.
  auto window = std::make_shared<dbtest::RecordingWindow>();
  db->setOpenDatabaseGuiCtrl(window);
  // The calls follow the order of a real drag: entered, updated, performed, ended. The drop is
  // made over the centre of the other account's row, where the view has to offer a move.
  ASSERT_NE(view()->draggingEntered(&data), KvOrganizerMacView::DragOperationNone);
  ASSERT_EQ(view()->updateDraggingWithLocalPoint(ctrl->frameOfElement(other).center()),
            KvOrganizerMacView::DragOperationMove);
  ASSERT_TRUE(view()->performDragOperation());
  view()->draggingEnded();
  // The move is carried out through the first button of the question presented last, so the test
  // presses that button itself before comparing balances.
  ASSERT_FALSE(window->errors.isEmpty());
  ASSERT_TRUE(window->errors.last()->buttonDefinitions().first()->perform());
  db->setOpenDatabaseGuiCtrl(nullptr);
  context()->processPendingChanges();
  // Lets queued updates reach the rows before their numbers are read.
  QCoreApplication::processEvents();
  const kvp::Decimal amount = entry->amount();
  // The amount is signed: with balances of 100 and 50 and an entry of -20, the accounts end at 120
  // and 30.
  EXPECT_EQ(moved->computedBalance(), movedBefore - amount);
  EXPECT_EQ(other->computedBalance(), otherBefore + amount);
  expectSidebarAgreesWithLedger();
  // The group has to be closed before undo is called, so that both drags and the entry's move are
  // taken back as one step.
  context()->undoManager()->endUndoGrouping();

  // One undo puts rows and entry back; sidebar and ledger agree again.
  context()->undoManager()->undo();
  context()->processPendingChanges();
  QCoreApplication::processEvents();
  // Compares the members and their order, so an account put back at the wrong position fails too.
  EXPECT_EQ(root()->listObjects(), rootBefore);
  EXPECT_EQ(moved->computedBalance(), movedBefore);
  EXPECT_EQ(other->computedBalance(), otherBefore);
  expectSidebarAgreesWithLedger();
}

TEST_F(OrganizerEndToEndTest, ShownTotalsEqualTheLedgerAndTheLedgerProgram) {
  ASSERT_EQ(fixture.accounts.size(), 12);
  EXPECT_EQ(fixture.entries, 1000);
  // The 12 accounts and 3 folders make 15 rows; accounts in the closed folder count as well, since
  // their rows exist but are hidden.
  EXPECT_EQ(section()->countOfDisplayedObjects(), 15);
  // One run of the ledger program is enough here, as this test changes no entry.
  const auto balances = ledgerBalances();
  for (KvCDAccount* account : fixture.accounts) {
    SCOPED_TRACE(account->title().toStdString());
    EXPECT_EQ(shown(account), std::optional<kvp::Decimal>(account->computedBalance()));
    EXPECT_EQ(account->computedBalance(), balances.at(account));
  }
  for (KvCDAccountList* folder : {fixture.household, fixture.travel, fixture.savings}) {
    SCOPED_TRACE(folder->title().toStdString());
    EXPECT_EQ(shown(folder), std::optional<kvp::Decimal>(folder->amount()));
    EXPECT_EQ(folder->amount(), folderSum(folder, balances));
  }
  // The funds line has to equal the sum from the root folder down, with the same exclusions as any
  // folder.
  EXPECT_EQ(section()->fundsLayer()->amountLayerCtrl()->numValue(),
            std::optional<kvp::Decimal>(folderSum(root(), balances)));
  // The closed folder's accounts are hidden after the animation, the others shown.
  view()->setClockTime(100);
  // Each account must have a layer, as the result is used without a null check; being hidden
  // depends on lying directly in the closed folder.
  for (KvCDAccount* account : fixture.accounts)
    EXPECT_EQ(section()->layerForElement(account)->isHidden(), account->list() == fixture.savings);
}

TEST_F(OrganizerEndToEndTest, AnImportUpdatesOnlyTheRowsConcerned) {
  std::map<kvp::ManagedObject*, std::optional<kvp::Decimal>> before;
  std::map<kvp::ManagedObject*, KvOrganizerStdElementLayer*> rows;
  // Keeps the shown number and the layer pointer of every element, so that afterwards both a
  // changed value and a replaced row can be noticed.
  for (kvp::ManagedObject* element : section()->representedElements()) {
    before[element] = shown(element);
    rows[element] = section()->layerForElement(element);
  }
  const std::optional<kvp::Decimal> fundsBefore =
      section()->fundsLayer()->amountLayerCtrl()->numValue();
  KvCDAccount* target = fixture.accounts[5];  // in "Travel" inside "Household"
  tm->beginBatchImport();
  // The days run from 1 to 10 and repeat, so each day gets five entries. Together they add 50
  // times 10.01, which is 500.50.
  for (int i = 0; i < 50; ++i)
    tm->addNewTransactionWithDateAmountToAccount(ledgertest::day(2026, 6, 1 + i % 10), dec("10.01"),
                                                 target);
  tm->endBatchImport();
  // The rows are read after the event loop has run, so that updates queued by the end of the batch
  // have arrived.
  QCoreApplication::processEvents();
  for (const auto& [element, value] : before) {
    EXPECT_EQ(section()->layerForElement(element), rows[element]);  // no row made anew
    const bool concerned =
        element == target || element == fixture.travel || element == fixture.household;
    // Works in both directions: the account and the two folders around it must show a new number,
    // and every other row must show its old one.
    EXPECT_EQ(shown(element) != value, concerned) << element;
  }
  EXPECT_EQ(shown(target), std::optional<kvp::Decimal>(*before[target] + dec("500.50")));
  // The funds line rises by exactly the imported sum, so the amount is counted once although two
  // nested folders also contain it.
  EXPECT_EQ(section()->fundsLayer()->amountLayerCtrl()->numValue(),
            std::optional<kvp::Decimal>(*fundsBefore + dec("500.50")));
}

}  // namespace
