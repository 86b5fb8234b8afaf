// The list view controller on the ledger fixture: its row array, split expansion, selection
// memory, row reuse with the manager's registry, menus, function bar and commands.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtTest/QTest>

#include "KeyedUnarchiver.h"
#include "KvCDSplitEntry.h"
#include "UndoManager.h"
#include "UserDefaults.h"
#include "KvCImportQueue.h"
#include "KvDragDropFileView.h"
#include "ObjectID.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvEntryCell.h"
#include "KvError.h"
#include "KvErrorButtonDefinition.h"
#include "KvOsxTableView.h"
#include "KvReconcileGuiCtrlInterface.h"
#include "KvSplitRemainderDummyObject.h"
#include "KvTableRowView.h"
#include "KvTransactionListDrawing.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListOnlineServices.h"
#include "NotificationCenter.h"
#include "TestEnvironment.h"
#include "TransactionListTestSupport.h"
#include <gtest/gtest.h>

namespace {

// Runs the real controller on the ledger without a main window. Questions and errors are collected
// instead of shown, so a test can count them and press their buttons through answer().
class ListView : public txlisttest::ListFixture {
 protected:
  void SetUp() override {
    txlisttest::ListFixture::SetUp();
    // The controller is built on the manager, which exists only after the base SetUp().
    ctrl = std::make_unique<KvTransactionListGuiCtrl>(tm);
    ctrl->listView()->setFrame(QRectF(0, 0, 1000, 700));
    // Every period: the cases place their entries on fixed days.
    ctrl->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    // A request to show an entry ends in a selection, so the tests can read it back through
    // selectedEntries().
    ctrl->setShowEntryHandler([this](KvCDBasisEntry* e) { ctrl->selectEntriesFromArray({e}); });
    ctrl->transactionListCtrl()->setErrorPresenter(
        [this](const KvErrorPtr& error) { errors << error; });
  }
  void TearDown() override {
    // The controller goes first, while the manager and accounts it works on still exist. The
    // online services and the defaults are global to the process and would carry over into later
    // tests.
    ctrl.reset();
    KvTransactionListOnlineServices::install(nullptr);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("EntryIsNew"));
    txlisttest::ListFixture::TearDown();
  }
  // Presses the button of the last question whose name is the localised key.
  void answer(const char* key) {
    // A fatal assertion leaves only this helper. The calling test goes on and fails at its own
    // checks.
    ASSERT_FALSE(errors.isEmpty());
    for (const auto& button : errors.last()->buttonDefinitions())
      if (button->name() == KvTransactionListDrawing::core(key)) {
        // Calls the action with the button's own target and parameter, as a press would, so the
        // code behind the question runs.
        button->action()(button->target(), button->parameterObject());
        return;
      }
    FAIL() << "no button " << key;
  }
  // The result is negative for an object that has no row at present.
  int rowOf(KvCDBasisEntry* object) const { return ctrl->indexOfObject(object); }
  // Selects by row index, so the objects must be among the shown rows. A split has to be expanded
  // first.
  void select(const QList<KvCDBasisEntry*>& objects) {
    ctrl->osx_selectRowsInIndexSet(ctrl->indexSetForEntries(objects));
  }
  std::unique_ptr<KvTransactionListGuiCtrl> ctrl;
  // Oldest first. The tests compare its size before and after a step to tell whether a question
  // was asked, and read the newest one with last().
  QList<KvErrorPtr> errors;
};

// Gives the same answer for every account. A test flips the member through a raw pointer after the
// object itself has been handed to install().
class FakeOnline : public KvTransactionListOnlineServices {
 public:
  bool importing = true;
  bool isImportingForAccount(KvCDAccount*) override { return importing; }
};

}  // namespace

TEST_F(ListView, NoEntriesLabelUntilTheFirstEntry) {
  ctrl->setAccounts({giro});
  EXPECT_TRUE(ctrl->tableViewContents().isEmpty());
  ASSERT_NE(ctrl->noEntriesLabel(), nullptr);
  EXPECT_TRUE(ctrl->tableView()->isHidden());
  add(giro, 2026, 3, 5, "-5", QStringLiteral("First"));
  // The label and the hidden table are worked out when the rows are rebuilt, so the rebuild is
  // asked for before checking.
  ctrl->recalculateTableViewContents();
  EXPECT_EQ(ctrl->noEntriesLabel(), nullptr);
  EXPECT_FALSE(ctrl->tableView()->isHidden());
  EXPECT_EQ(ctrl->tableViewContents().size(), 2);  // the day and its entry
}

// Follows one entry through expanding, a split added while expanded, collapsing, and losing its
// splits, always measured against the row count of the collapsed list.
TEST_F(ListView, ExpandingAndCollapsingSplits) {
  KvCDEntry* plain = add(giro, 2026, 3, 4, "-1", QStringLiteral("Plain"));
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-100", QStringLiteral("Shop"));
  QList<KvCDSplitEntry*> splits;
  for (int i = 0; i < 3; ++i) splits << tm->addNewSplitToTransaction(entry);
  ctrl->setAccounts({giro});
  const qsizetype before = ctrl->tableViewContents().size();
  ctrl->showSplitsForEntry(plain);
  // An entry without splits has nothing to expand, so the call leaves the rows alone and does not
  // add a lone remainder row.
  EXPECT_EQ(ctrl->tableViewContents().size(), before);
  ctrl->showSplitsForEntry(entry);
  EXPECT_TRUE(ctrl->isSplitsShownForEntry(entry));
  // Three splits and the remainder row make four.
  EXPECT_EQ(ctrl->tableViewContents().size(), before + 4);
  const int row = rowOf(entry);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rowOf(splits[i]), row + 1 + i);
  EXPECT_TRUE(std::holds_alternative<std::shared_ptr<KvSplitRemainderDummyObject>>(
      ctrl->tableViewContents()[row + 4]));
  // A new split lands directly above the remainder row.
  KvCDSplitEntry* added = tm->addNewSplitToTransaction(entry);
  // The three old splits stand at row + 1 to row + 3, so the new one takes row + 4 and pushes the
  // remainder to row + 5. No rebuild is called here: the row comes from the manager's callback.
  EXPECT_EQ(rowOf(added), row + 4);
  EXPECT_EQ(ctrl->tableViewContents().size(), before + 5);
  // The same call toggles, so a second one on an expanded entry folds away its splits and the
  // remainder together.
  ctrl->showSplitsForEntry(entry);
  EXPECT_EQ(ctrl->tableViewContents().size(), before);
  // An expanded entry whose splits are gone is no longer expanded after a rebuild.
  ctrl->showSplitsForEntry(entry);
  tm->deleteTransactionsOrSplitsDeleteTransferPartner({splits[0], splits[1], splits[2], added}, 0);
  ctrl->recalculateTableViewContents();
  // Without this clean-up the entry would count as expanded with nothing below it.
  EXPECT_FALSE(ctrl->isSplitsShownForEntry(entry));
  EXPECT_EQ(ctrl->tableViewContents().size(), before);
}

// The selection is remembered for each single account and put back on return. The cases go through
// a first visit, a remembered entry outside the period, several accounts, and a deleted entry.
TEST_F(ListView, SelectionRestoredPerAccountWithThePeriodWidened) {
  KvCDEntry* early = add(giro, 2026, 1, 10, "-5", QStringLiteral("Early"));
  add(giro, 2026, 3, 5, "-6", QStringLiteral("Late"));
  KvCDEntry* other = add(savings, 2026, 3, 5, "7", QStringLiteral("Other"));
  ctrl->setAccounts({giro});
  select({early});
  EXPECT_EQ(ctrl->selectedEntries(), QList<KvCDBasisEntry*>{early});
  ctrl->setAccounts({savings});
  // Nothing was remembered for this account yet, and the other account's selection must not carry
  // over.
  EXPECT_TRUE(ctrl->selectedEntries().isEmpty());
  select({other});
  // Narrow the period so that the remembered entry lies outside it.
  ctrl->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(ledgertest::day(2026, 3, 1),
                                                                 ledgertest::day(2026, 3, 31));
  ctrl->setAccounts({giro});
  // The entry of 10 January lies outside the March period. It can only be selected if the period
  // was widened to give it a row.
  EXPECT_EQ(ctrl->selectedEntries(), QList<KvCDBasisEntry*>{early});
  // Several accounts forget the per-account memory; a deleted entry is skipped when read back.
  ctrl->setAccounts({giro, savings});
  EXPECT_FALSE(
      db->cacheDictionary().contains(QStringLiteral("selectedTransactionsForSingleAccountsDict")));
  ctrl->setAccounts({savings});
  select({other});
  tm->deleteTransactionDeleteTransferPartner(other, 0);
  // Going to the other account and back makes the list read the memory again, which still points
  // to the entry deleted above.
  ctrl->setAccounts({giro});
  ctrl->setAccounts({savings});
  EXPECT_TRUE(ctrl->selectedEntries().isEmpty());
}

// Checks the pact between row reuse and the manager's registry at ten scroll positions: a cell is
// registered exactly while it is on screen, so off-screen cells get no callbacks and hold no
// entry.
TEST_F(ListView, RowsAreRegisteredOnlyWhileOnScreen) {
  tm->beginBatchImport();
  // Days stop at 28, so every date exists in every month. The two remainders repeat after 84
  // steps, which spreads the 1000 entries over 84 days, about 12 on each.
  for (int i = 0; i < 1000; ++i)
    add(giro, 2025, 1 + i % 12, 1 + i % 28, "-1", QStringLiteral("Entry %1").arg(i));
  tm->endBatchImport();
  ctrl->setAccounts({giro});
  ctrl->listView()->resize(1000, 700);
  KvOsxTableView* inner = ctrl->tableView()->osxTableView();
  int checkedScreens = 0;
  // Runs through the offsets 0, 4000 and so on to 36000, which makes the ten screens counted at
  // the end.
  for (double offset = 0; offset < 40000; offset += 4000) {
    inner->setScrollOffset(offset);
    int visible = 0;
    // The cells have no meta-object of their own: cast each widget.
    QList<KvEntryCell*> cells;
    for (QWidget* widget : inner->findChildren<QWidget*>())
      if (auto* cell = dynamic_cast<KvEntryCell*>(widget)) cells << cell;
    for (KvEntryCell* cell : cells) {
      // Parked cells stay hidden in their row views.
      const bool onScreen =
          dynamic_cast<KvTableRowView*>(cell->parentWidget()) != nullptr && !cell->isHidden();
      // Registered exactly once while on screen: one removal succeeds, the second fails.
      const bool registered = tm->removeTransactionsGuiController(cell);
      // The registry is probed by removing the cell, since the return value tells whether it was
      // in. This takes a registered cell out, so it has to be put back below.
      EXPECT_EQ(registered, onScreen);
      if (registered) {
        // A second success would mean that the cell was registered twice and would handle every
        // callback twice.
        EXPECT_FALSE(tm->removeTransactionsGuiController(cell));
        // Puts back what the probe removed. Without this the cell would miss callbacks, and the
        // next offset would find it unregistered.
        tm->addTransactionsGuiController(cell);
        ++visible;
        EXPECT_EQ(rowOf(cell->entry()) >= 0, true);
      } else {
        // A parked cell has let go of its entry, so deleting that entry leaves no dangling pointer
        // in it.
        EXPECT_EQ(cell->entry(), nullptr);
      }
    }
    EXPECT_GT(visible, 0);
    // Counts parked cells as well. A limit of 40 against 1000 entries shows that cells are reused
    // while scrolling and do not pile up.
    EXPECT_LE(cells.size(), 40);
    ++checkedScreens;
  }
  EXPECT_EQ(checkedScreens, 10);
}

TEST_F(ListView, FunctionBarFollowsAccountsAndSelection) {
  KvCDEntry* a = add(giro, 2026, 3, 5, "-5", QStringLiteral("A"));
  KvCDEntry* b = add(giro, 2026, 3, 6, "-6", QStringLiteral("B"));
  KvCDEntry* c = add(savings, 2026, 3, 6, "-6", QStringLiteral("C"));
  KvTransactionListCtrl& model = *ctrl->transactionListCtrl();
  struct Case {
    const char* name;
    QList<KvCDAccount*> shown;
    QList<KvCDBasisEntry*> selection;
    bool add, del, merge, split;
  };
  // The rules behind the table: adding needs a single account, deleting at least one selected
  // item, merging two, and splitting exactly one.
  const Case cases[] = {
      {"one account, nothing selected", {giro}, {}, true, false, false, false},
      {"one account, one selected", {giro}, {a}, true, true, false, true},
      {"one account, two selected", {giro}, {a, b}, true, true, true, false},
      {"two accounts", {giro, savings}, {a, c}, false, true, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ctrl->setAccounts(k.shown);
    // setAccounts() may bring back the remembered selection of the account, so it is cleared
    // before the case makes its own.
    ctrl->tableView()->osxTableView()->deselectAll();
    select(k.selection);
    // Brings the buttons up to date with the selection before they are read.
    ctrl->updateInspector();
    EXPECT_EQ(!model.addTransactionButton()->isHiddenByOwner(), k.add);
    EXPECT_EQ(!model.deleteTransactionButton()->isHiddenByOwner(), k.del);
    EXPECT_EQ(!model.mergeButton()->isHiddenByOwner(), k.merge);
    EXPECT_EQ(!model.addSplitButton()->isHiddenByOwner(), k.split);
    // Neither bank nor homepage: the banking, update and homepage buttons stay hidden.
    EXPECT_TRUE(model.hbciButton()->isHiddenByOwner());
    EXPECT_TRUE(model.onlineSyncButton()->isHiddenByOwner());
    EXPECT_TRUE(model.homepageButton()->isHiddenByOwner());
  }
}

TEST_F(ListView, SyncButtonStopsSoonAfterTheImportEnds) {
  auto fake = std::make_unique<FakeOnline>();
  // The raw pointer is taken before the move. It stays good while the service is installed, which
  // is until TearDown().
  FakeOnline* online = fake.get();
  KvTransactionListOnlineServices::install(std::move(fake));
  ctrl->setAccounts({giro});
  KvFunctionBarButton* sync = ctrl->transactionListCtrl()->onlineSyncButton();
  ctrl->transactionListCtrl()->updateOnlineSyncButton();
  EXPECT_TRUE(sync->rotatesImageView());
  // Switched before the notification goes out, because the button's update asks the service again
  // and would otherwise find the import still running.
  online->importing = false;
  kvp::NotificationCenter::defaultCenter().post(QStringLiteral("OnlineImportForAccountFinished"),
                                                nullptr);
  EXPECT_TRUE(sync->rotatesImageView());  // not before the delay
  // Runs the event loop while waiting, so that the delayed update can fire. It returns as soon as
  // the button stands still, and fails after two seconds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !sync->rotatesImageView(); }, 2000));
}

TEST_F(ListView, ContextMenuItemsBySelection) {
  KvCDEntry* a = add(giro, 2026, 3, 5, "-5", QStringLiteral("A"));
  KvCDEntry* b = add(giro, 2026, 3, 6, "-6", QStringLiteral("B"));
  a->setFlag(13);
  KvCDSplitEntry* split = tm->addNewSplitToTransaction(b);
  ctrl->setAccounts({giro});
  // A split can be selected only when it has a row, so its entry is expanded first.
  ctrl->showSplitsForEntry(b);
  ctrl->disableUnmarkNewEntries();  // keep the new mark while selecting
  const auto titles = [&](const QList<KvCDBasisEntry*>& selection) {
    // Starts each menu from an empty selection, so the items depend on the given objects alone.
    ctrl->tableView()->osxTableView()->deselectAll();
    ctrl->updateInspector();
    select(selection);
    QStringList texts;
    // An empty selection may give no menu at all, which counts here as a menu without items.
    std::unique_ptr<QMenu> menu = ctrl->contextMenuForTableView(*ctrl->tableView(), nullptr);
    if (menu)
      for (QAction* action : menu->actions())
        if (!action->isSeparator()) texts << action->text();
    return texts;
  };
  const auto has = [](const QStringList& texts, const char* key) {
    return texts.contains(KvTransactionListDrawing::core(key));
  };
  const QStringList one = titles({a});
  EXPECT_TRUE(has(one, "_DUPLICATE_ENTRY_WITH_TODAYS_DATE"));
  EXPECT_TRUE(has(one, "_ADD_SPLIT_TO_ENTRY"));
  EXPECT_FALSE(has(one, "_MERGE"));
  EXPECT_TRUE(has(one, "_ENTRY_REMOVE_NEW_MARK"));
  EXPECT_TRUE(has(one, "_ENTRY_ADD_CALENDAR_REMINDER_TITLE"));
  // With two entries the merge item appears, and the items that work on one entry go.
  const QStringList two = titles({a, b});
  EXPECT_TRUE(has(two, "_MERGE"));
  EXPECT_FALSE(has(two, "_ADD_SPLIT_TO_ENTRY"));
  EXPECT_FALSE(has(two, "_DUPLICATE_ENTRY_WITH_TODAYS_DATE"));
  // A split has no date of its own to copy or to be reminded of, so neither item is offered for
  // it.
  const QStringList withSplit = titles({split});
  EXPECT_FALSE(has(withSplit, "_DUPLICATE_ENTRY_WITH_TODAYS_DATE"));
  EXPECT_FALSE(has(withSplit, "_ENTRY_ADD_CALENDAR_REMINDER_TITLE"));
  EXPECT_TRUE(titles({}).isEmpty());
  // The flag submenu marks blue for a new-import flag of 13.
  std::unique_ptr<KvMenu> flags =
      KvTransactionListGuiCtrl::flagsMenuWithTargetAndAction(ctrl.get(), [](int) {});
  EXPECT_EQ(flags->items().size(), 10u);
  // The flag items are tagged with the colour part of the flag and not with the stored value: 13
  // is looked up as 3.
  EXPECT_TRUE(flags->selectItemWithTag(a->flagColor()));
  EXPECT_EQ(a->flagColor(), 3);
}

TEST_F(ListView, SelectingANewEntryUnmarksItButNotDuringUndo) {
  KvCDEntry* a = add(giro, 2026, 3, 5, "-5", QStringLiteral("A"));
  KvCDEntry* b = add(giro, 2026, 3, 6, "-6", QStringLiteral("B"));
  a->setFlag(12);
  b->setFlag(11);
  ctrl->setAccounts({giro});
  select({a, b});
  // Selecting two entries together does not count as looking at either of them, so both keep their
  // new mark.
  EXPECT_TRUE(a->isNewImport());
  // While unmarking is switched off, even a single selection changes nothing. Otherwise a
  // selection restored by the program would alter the ledger.
  ctrl->disableUnmarkNewEntries();
  select({a});
  EXPECT_TRUE(a->isNewImport());
  ctrl->enableUnmarkNewEntries();
  // Clears the selection first, so that the next one is a real change from nothing to one entry.
  ctrl->tableView()->osxTableView()->deselectAll();
  select({b});
  EXPECT_FALSE(b->isNewImport());
  // Removing the new mark keeps the flag colour: 11 becomes a plain flag of colour 1.
  EXPECT_EQ(b->flagColor(), 1);
}

TEST_F(ListView, DeleteQuestionsAndMerge) {
  // Neither a title nor an amount, which makes it blank enough to be deleted without a question.
  // The next entry differs only by its title.
  KvCDEntry* blank = add(giro, 2026, 3, 5, "0");
  KvCDEntry* titled = add(giro, 2026, 3, 5, "0", QStringLiteral("Titled"));
  KvCDEntry* out = add(giro, 2026, 3, 6, "-20", QStringLiteral("To savings"));
  KvCDEntry* in = add(savings, 2026, 3, 6, "20", QStringLiteral("From giro"));
  // The link is set on both sides, so the partner can be found from either entry.
  out->setTransfer_entry(in);
  in->setTransfer_entry(out);
  ctrl->setAccounts({giro});
  KvTransactionListCtrl& model = *ctrl->transactionListCtrl();
  // A blank entry goes without question.
  select({blank});
  model.deleteSelectedEntries();
  EXPECT_TRUE(errors.isEmpty());
  EXPECT_TRUE(blank->isDeleted());
  // A titled one asks first, then deletes on "_DELETE".
  ctrl->recalculateTableViewContents();
  select({titled});
  model.deleteSelectedEntries();
  ASSERT_EQ(errors.size(), 1);
  // The second half allows for a localised question without a placeholder, in which the title
  // cannot appear.
  EXPECT_TRUE(errors.last()->title().contains(QStringLiteral("Titled")) ||
              !KvTransactionListDrawing::core("_ENTRY_DELETE_QUESTION").contains(QLatin1Char('%')));
  // The question alone changes nothing. The deletion hangs on the button's action.
  EXPECT_FALSE(titled->isDeleted());
  answer("_DELETE");
  EXPECT_TRUE(titled->isDeleted());
  // One side of a transfer: the transfer question names the other account.
  ctrl->recalculateTableViewContents();
  // The entries are handed over directly, so this part does not depend on the selection. The
  // partner lies in an account that is not shown.
  model.deleteEntriesWithCheckForTransferPartnerQuestion({out});
  ASSERT_EQ(errors.size(), 2);
  EXPECT_EQ(errors.last()->title(), KvTransactionListDrawing::core("_TRANSFER_FOUND"));
  EXPECT_EQ(errors.last()->buttonDefinitions().size(), 4);
  // Both sides together: no question.
  model.deleteEntriesWithCheckForTransferPartnerQuestion({out, in});
  // The count stays at two because both halves are in the list, so no partner is left to ask
  // about.
  EXPECT_EQ(errors.size(), 2);
  EXPECT_TRUE(out->isDeleted());
  EXPECT_TRUE(in->isDeleted());
  // Merging three items is refused with the exact-two text.
  KvCDEntry* x = add(giro, 2026, 3, 7, "-1", QStringLiteral("x"));
  KvCDEntry* y = add(giro, 2026, 3, 7, "-1", QStringLiteral("y"));
  KvCDEntry* z = add(giro, 2026, 3, 7, "-1", QStringLiteral("z"));
  // Three entries cannot be merged. The refusal comes through the same error presenter as the
  // questions.
  model.mergeTransactions({x, y, z});
  EXPECT_EQ(errors.last()->error_description(),
            KvTransactionListDrawing::core("_ENTRIES_MERGE_ERROR_EXACT_TWO_DESC"));
}

TEST_F(ListView, AddingEntriesAndSplits) {
  KvCDEntry* a = add(giro, 2026, 3, 5, "-5", QStringLiteral("A"));
  KvCDEntry* b = add(giro, 2026, 3, 9, "-5", QStringLiteral("B"));
  KvTransactionListCtrl& model = *ctrl->transactionListCtrl();
  ctrl->setAccounts({giro, savings});
  const qsizetype before =
      tm->managedObjectContext() ? all<KvCDEntry>(QStringLiteral("Entry")).size() : 0;
  model.addNewTransaction();  // two accounts: nothing
  // Counted in the store and not in the list, so an entry created without a row would be noticed
  // too.
  EXPECT_EQ(all<KvCDEntry>(QStringLiteral("Entry")).size(), before);
  ctrl->setAccounts({giro});
  select({a});
  model.addNewTransaction();
  ASSERT_EQ(ctrl->selectedEntries().size(), 1);
  // A new entry takes the date that the selected entries share, here 5 March.
  EXPECT_EQ(ctrl->selectedEntries().first()->date().date(), QDate(2026, 3, 5));
  select({a, b});
  model.addNewTransaction();  // different days: today
  ASSERT_EQ(ctrl->selectedEntries().size(), 1);
  // The fixture's today is 15 June 2026. It is used because the selected entries lie on 5 and 9
  // March and give no common day.
  EXPECT_EQ(ctrl->selectedEntries().first()->date().date(), QDate(2026, 6, 15));
  // A split for the single selected entry is expanded and selected.
  select({a});
  model.addNewSplit();
  ASSERT_EQ(ctrl->selectedEntries().size(), 1);
  // The selection holds the common base type. The cast tells whether the split itself was selected
  // or still the entry above it.
  auto* split = dynamic_cast<KvCDSplitEntry*>(ctrl->selectedEntries().first());
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->entry(), a);
  EXPECT_TRUE(ctrl->isSplitsShownForEntry(a));
}

// The homepage is free text from the account, so only web addresses may reach the system's opener.
// The button follows the same rule and hides when there is nothing to open.
TEST_F(ListView, HomepageOpensOnlyWebAddresses) {
  QList<QUrl> opened;
  KvTransactionListCtrl& model = *ctrl->transactionListCtrl();
  // Records the address instead of starting a browser, and reports success.
  model.setURLOpener([&](const QUrl& url) {
    opened << url;
    return true;
  });
  ctrl->setAccounts({giro});
  struct Case {
    const char* homepage;
    const char* expected;  // null: not opened
  };
  const Case cases[] = {{"example.org", "http://example.org"},
                        {"https://bank.example/login", "https://bank.example/login"},
                        {"file:///etc/passwd", nullptr},
                        {"javascript:alert(1)", nullptr},
                        {"", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.homepage);
    opened.clear();
    giro->setHomepage(QString::fromLatin1(c.homepage));
    model.openBankURL();
    // The buttons do not follow setHomepage() by themselves in this test, so they are updated
    // before being read.
    model.updateFunctionBar();
    if (c.expected) {
      ASSERT_EQ(opened.size(), 1);
      EXPECT_EQ(opened.first(), QUrl(QString::fromLatin1(c.expected)));
      EXPECT_FALSE(model.homepageButton()->isHiddenByOwner());
    } else {
      EXPECT_TRUE(opened.isEmpty());
      EXPECT_TRUE(model.homepageButton()->isHiddenByOwner());
    }
  }
}

// The search icon opens the field ready for typing: the keys typed at once go into it.
TEST_F(ListView, TheSearchIconOpensTheFieldWithTheFocus) {
  add(giro, 2026, 3, 5, "-12.50", QStringLiteral("Shop"));
  add(giro, 2026, 3, 6, "-3.00", QStringLiteral("Bakery"));
  ctrl->setAccounts({giro});
  QWidget* window = ctrl->listView();
  window->show();
  // Keyboard focus needs an active window, and activation takes a while on most platforms.
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
  ctrl->searchButtonAction();
  for (const QChar c : QStringLiteral("bak"))
    QTest::keyClick(window->windowHandle(), Qt::Key(Qt::Key_A + (c.unicode() - 'a')), {}, 1);
  // The keys go to the window and not to the field, so they arrive only if the field has the
  // focus. The search text may follow a little later, hence the wait.
  EXPECT_TRUE(kvtest::waitUntil([&] { return ctrl->searchBar()->searchString() == "bak"; }))
      << ctrl->searchBar()->searchString().toStdString();
  window->hide();
}

// The export's file dialog opens in the user's documents, else the folder used last (not the
// program's working folder), and says that the list's entries are exported, not a selection.
TEST_F(ListView, CsvExportDialogOpensInTheDocumentsAndSaysWhatIsExported) {
  add(giro, 2026, 3, 5, "-12.50", QStringLiteral("Shop"));
  ctrl->setAccounts({giro});
  const QString key = QStringLiteral("transactionsCSVExportDir");
  // Starts without a remembered folder, so that the first pass has to fall back on the documents.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  ASSERT_FALSE(documents.isEmpty());
  // canonicalPath() is empty for a folder that does not exist, and the comparison below would then
  // prove nothing.
  ASSERT_TRUE(QDir().mkpath(documents));
  QTemporaryDir used;
  for (const QString& remembered : {QString(), used.path()}) {
    SCOPED_TRACE(remembered.toStdString());
    if (!remembered.isEmpty())
      kvp::UserDefaults::standardUserDefaults().setObjectForKey(remembered, key);
    QString opened;
    QString said;
    // The export call blocks in the dialog's own event loop. The timer is set before it and fires
    // inside that loop, where the dialog is the active modal widget. The captured locals are still
    // alive then.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      opened = QDir(dialog->directory()).canonicalPath();
      said = dialog->labelText(QFileDialog::LookIn);
      // Closing the dialog by rejecting it lets the export call return without a file being
      // written.
      dialog->reject();
    });
    ctrl->transactionListCtrl()->exportCSVFile(nullptr);
    // Both sides are made canonical, as the temporary folder may be reached through a symbolic
    // link.
    EXPECT_EQ(opened, QDir(remembered.isEmpty() ? documents : remembered).canonicalPath());
    EXPECT_NE(opened, QDir::current().canonicalPath());
    EXPECT_FALSE(said.contains(QStringLiteral("selected"))) << said.toStdString();
  }
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(key);
}

TEST_F(ListView, CsvExportMatchesTheLedger) {
  // The titles hold what a CSV writer can get wrong: a semicolon, quotation marks that must be
  // doubled, and a letter outside ASCII.
  add(giro, 2026, 3, 5, "-12.50", QStringLiteral("Shop; \"quoted\""));
  add(giro, 2026, 3, 6, "1000", QStringLiteral("Salary"));
  add(giro, 2026, 3, 6, "-0.99", QStringLiteral("Ümlaut"));
  ctrl->setAccounts({giro});
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("export.csv"));
  ASSERT_TRUE(ctrl->transactionListCtrl()->exportCSVFileToURL(QUrl::fromLocalFile(path)));
  // python3's csv module reads the file on its own and lists title and amount of each row.
  QProcess python;
  // With -c the path after the script becomes sys.argv[1]. The encoding utf-8-sig skips a byte
  // order mark if there is one, so the mark does not end up in the first field.
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import csv,sys\n"
                               "rows=list(csv.reader(open(sys.argv[1],encoding='utf-8-sig'),"
                               "delimiter=','))\n"
                               "print('\\n'.join('|'.join(r) for r in rows))"),
                path});
  ASSERT_TRUE(python.waitForFinished(20000));
  const QString out = QString::fromUtf8(python.readAllStandardOutput());
  // Looks for the title of every shown entry in the parsed fields. Wrong quoting or encoding would
  // change the text and fail here.
  for (KvCDBasisEntry* entry : ctrl->allShownEntries())
    EXPECT_TRUE(out.contains(entry->title())) << entry->title().toStdString() << "\n"
                                              << out.toStdString();
}

TEST_F(ListView, StatementDropsAndTheRowDragArchive) {
  QTemporaryDir dir;
  // Writes a real file of filler bytes. The drop is judged by name and kind here, so the contents
  // need not be a statement.
  const auto file = [&](const char* name, qsizetype size = 10) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(size, 'x'));
    return QUrl::fromLocalFile(path);
  };
  // Upper-case endings and .tab count as the same kind as .csv, so the three can be dropped
  // together.
  const QList<QUrl> csv = {file("a.csv"), file("b.CSV"), file("c.tab")};
  const QUrl mt940 = file("d.sta");
  KvDragDropFileView& view = *ctrl->listView();
  const QPointF inTable = ctrl->tableView()->frame().center();
  // Plays the whole sequence of a drag. As in a real one, a refusal on entering ends it, and no
  // drop is attempted.
  const auto drop = [&](const QList<QUrl>& urls, const QPointF& at) {
    QMimeData data;
    data.setUrls(urls);
    if (!view.draggingEntered(&data, at)) return false;
    view.draggingUpdated(&data, at);
    return view.performDragOperation(at);
  };
  const auto queued = [&] { return ctrl->lastDropItems().size(); };
  ctrl->setAccounts({giro, savings});
  EXPECT_TRUE(drop(csv, inTable));  // taken, but two accounts import nothing
  EXPECT_EQ(queued(), 0);
  ctrl->setAccounts({giro});
  EXPECT_FALSE(drop(csv, QPointF(inTable.x(), 2)));  // over the filter bar: refused
  // Statements of two kinds: taken to say they go one kind at a time; nothing is queued.
  EXPECT_TRUE(drop({csv[0], mt940}, inTable));
  EXPECT_EQ(queued(), 0);
  EXPECT_FALSE(drop({QUrl::fromLocalFile(dir.path())}, inTable));  // a folder is no file
  EXPECT_TRUE(drop(csv, inTable));
  // One queue item for each file, with its URL and the account it goes to, as the two values below
  // show.
  ASSERT_EQ(queued(), 3);
  const QVariantMap item = ctrl->lastDropItems().first().toMap();
  EXPECT_EQ(item.value(QStringLiteral("FileUrl")).toUrl(), csv[0]);
  EXPECT_EQ(item.value(QStringLiteral("AccountID")).toString(),
            giro->objectID().URIRepresentation().toString());
  // An oversized archive of the own types is not read.
  QMimeData big;
  // One byte above the limit, so the size alone has to turn the data away before any decoding.
  big.setData(KvTransactionListGuiCtrl::mediaDraggingType(),
              QByteArray(KvDragDropFileView::kMaxArchiveSize + 1, 'x'));
  EXPECT_TRUE(view.objectsFromMimeData(&big).isEmpty());
  // One entry dragged out: its URI and its account's, as the archive of a dictionary.
  KvCDEntry* entry = add(giro, 2026, 3, 5, "-5", QStringLiteral("Dragged"));
  KvCDEntry* other = add(giro, 2026, 3, 5, "-6", QStringLiteral("Other"));
  ctrl->recalculateTableViewContents();
  QMimeData one;
  ASSERT_TRUE(ctrl->writeRowsWithIndexesToPasteboard({rowOf(entry)}, one));
  // Decodes with a list of permitted classes, as the receiving side would, so the archive must
  // hold nothing but a dictionary and strings.
  const QVariantMap written = kvp::KeyedUnarchiver::unarchivedObjectOfClasses(
                                  {QStringLiteral("NSDictionary"), QStringLiteral("NSString")},
                                  one.data(KvTransactionListGuiCtrl::transactionDraggingType()))
                                  .toMap();
  EXPECT_EQ(written.value(QStringLiteral("EntryObjectID")).toString(),
            entry->objectID().URIRepresentation().toString());
  EXPECT_EQ(written.value(QStringLiteral("SouceAccountID")).toString(),
            giro->objectID().URIRepresentation().toString());
  // A temporary ID is replaced when the object is saved, and a URI built from it would then lead
  // nowhere. The ID must be permanent by the time it is written.
  EXPECT_FALSE(entry->objectID().isTemporaryID());
  QMimeData two;
  // Two rows are refused as a whole. Nothing is put on the pasteboard, not even the first entry.
  EXPECT_FALSE(ctrl->writeRowsWithIndexesToPasteboard({rowOf(entry), rowOf(other)}, two));
  EXPECT_FALSE(two.hasFormat(KvTransactionListGuiCtrl::transactionDraggingType()));
  QMimeData day;
  // The first row is a day balance, which cannot be dragged.
  EXPECT_FALSE(ctrl->writeRowsWithIndexesToPasteboard({0}, day));
}

TEST_F(ListView, DateModeShowsTheLedgerAsStoredAndFollowsItsChanges) {
  const char* amounts[] = {"-12.50", "100", "-5", "0", "12.50", "-0.01", "99.99"};
  // Opened by hand so that the entries form one undo group. The deletion further down gets a group
  // of its own, and a single undo() then takes back the deletion and nothing else.
  context()->undoManager()->beginUndoGrouping();
  // The months run through February, March and April while the days go 1, 4, 7 up to 19, so the
  // stored order differs from the order by date.
  for (int i = 0; i < 7; ++i)
    add(giro, 2026, 2 + i % 3, 1 + 3 * i, amounts[i], QStringLiteral("E"));
  // Every day shows its stored entries in their stored order, and the shown amounts add up to
  // the change between the first day's start balance and the last day's end balance.
  const auto check = [&] {
    ctrl->recalculateTableViewContents();
    kvp::Decimal shown = kvp::Decimal::zero();
    QList<KvCDDayBalance*> days;
    QList<KvCDEntry*> underDay;
    // A day's entries are complete only when the next day row comes or the list ends, so this runs
    // at both points. On its first call no day is open yet, and it compares nothing.
    const auto closeDay = [&] {
      if (!days.isEmpty()) {
        EXPECT_EQ(underDay, days.last()->entries());
      }
      underDay.clear();
    };
    for (const auto& row : ctrl->tableViewContents()) {
      if (const auto* d = std::get_if<KvCDDayBalance*>(&row)) {
        closeDay();
        days << *d;
      } else if (const auto* e = std::get_if<KvCDEntry*>(&row)) {
        underDay << *e;
        // Inactive entries have a row but do not count towards the balances, so they are left out
        // of the sum.
        if ((*e)->is_active()) shown = shown + (*e)->amount();
      }
    }
    closeDay();
    ASSERT_FALSE(days.isEmpty());
    // Newest day first.
    EXPECT_EQ(shown, days.first()->end_balance() - days.last()->start_balance())
        << shown.toString().toStdString();
  };
  ctrl->setAccounts({giro});
  check();
  // Still inside the first undo group, which is closed right after it.
  KvCDEntry* added = add(giro, 2026, 3, 9, "-7.77", QStringLiteral("New"));
  context()->undoManager()->endUndoGrouping();
  check();
  EXPECT_GE(rowOf(added), 0);
  context()->undoManager()->beginUndoGrouping();
  tm->deleteTransactionDeleteTransferPartner(added, 0);
  context()->undoManager()->endUndoGrouping();
  check();
  // A negative index means that the deleted entry no longer has a row.
  EXPECT_LT(ctrl->indexOfObject(added), 0);
  context()->undoManager()->undo();
  check();
  EXPECT_GE(rowOf(added), 0);  // the undone deletion shows the entry again
}

TEST_F(ListView, ReconcilingTakesTheListsPlaceForOneAccount) {
  ASSERT_NE(db->reconcileManager(), nullptr);
  KvView container(QRectF(0, 0, 1000, 700));
  // The container stands for the window's content area. Reconciling and listing take turns as its
  // child, which the parent checks below follow.
  ctrl->addAsSubViewToContainerView(&container);
  ctrl->setAccounts({giro});
  ctrl->toggleReconcileAction();
  ASSERT_TRUE(ctrl->isInReconcilingMode());
  // The list is taken out of the container and not just hidden behind the reconciling view.
  EXPECT_EQ(ctrl->listView()->parentWidget(), nullptr);
  EXPECT_EQ(ctrl->reconcileGuiCtrl()->contentView()->parentWidget(), &container);
  // The header bar changes with the mode, so whoever shows it has to ask the controller again
  // after a switch.
  EXPECT_EQ(ctrl->contentHeaderBarView(), ctrl->reconcileGuiCtrl()->headerBar());
  EXPECT_EQ(ctrl->accounts(), QList<KvCDAccount*>{giro});
  ctrl->setAccounts({savings});  // one other account: reconciled instead
  EXPECT_TRUE(ctrl->isInReconcilingMode());
  EXPECT_EQ(ctrl->accounts(), QList<KvCDAccount*>{savings});
  ctrl->setAccounts({giro, savings});  // two accounts end reconciling and list both
  EXPECT_FALSE(ctrl->isInReconcilingMode());
  // The list returns to the same container it was taken from, without being added again from
  // outside.
  EXPECT_EQ(ctrl->listView()->parentWidget(), &container);
  EXPECT_EQ(ctrl->accounts().size(), 2);
}
