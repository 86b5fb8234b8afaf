// The keys of the multi-column list stay with the entry the user edits: a change made in one of
// its cells (typed, picked from the cell's menu or toggled), then Tab, Shift+Tab or Return and
// typing, through the real window with real keys. Every column whose cell the user edits is
// taken from the list itself, in every sort whose key a cell edits (date, amount, title), with a
// change that moves the row, one that only changes its heading and one that changes nothing, in
// an entry's row and in a split's row. After each key the keys stand in a cell of the same entry
// or split, whose row is selected; what is typed lands there, and every other entry and split is
// unchanged.

#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCCategoryManager.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvCheckbox.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxDBWindow.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableView.h"
#include "KvSelectionColors.h"
#include "KvTableBasisEntryCell.h"
#include "KvTableColumn.h"
#include "KvTableEntryActiveCell.h"
#include "KvTableEntryAmountCell.h"
#include "KvTableEntryCategoryCell.h"
#include "KvTableEntryDateCell.h"
#include "KvTableEntryFlagCell.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTransactionListColumn.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

using kvtest::activate;
using kvtest::clickOn;
using kvtest::focusName;

const QString kPassword = QStringLiteral("Jede Taste bleibt beim Eintrag 7");

kvp::Decimal dec(const char* text) { return kvp::Decimal::fromString(QString::fromLatin1(text)); }

QDateTime day(int dayOfDecember) {
  return QDateTime(QDate(2026, 12, dayOfDecember), QTime(12, 0), Qt::UTC);
}

// The entries the list shows, each on its own day but two: Shopping and Tankstelle share one.
// Kino, the one edited, stands between the others in each sort and alone in its day and under
// its letter; Baumarkt's splits show.
struct Seed {
  const char* title;
  int day;
  const char* amount;
  const char* payee;
  const char* check;
  const char* comment;
};
const Seed kSeeds[] = {{"Miete", 1, "-700", "Vermieter", "101", "Dezember"},
                       {"Baumarkt", 5, "-80", "Baumarkt Süd", "102", "Regal"},
                       {"Apotheke Nord", 8, "-15", "Apotheke", "103", "Salbe"},
                       {"Kino", 11, "-12", "Kinocenter", "104", "Film"},
                       {"Shopping", 14, "-33", "Laden", "105", "Schuhe"},
                       {"Tankstelle", 14, "-50", "Tanke", "106", "Diesel"}};
struct SplitSeed {
  const char* title;
  const char* amount;
  const char* check;
  const char* comment;
};
const SplitSeed kSplitSeeds[] = {{"Farbe", "-30", "201", "Weiß"}, {"Holz", "-20", "202", "Eiche"}};

// The sort modes whose key a cell edits, by the column that edits it.
struct Sort {
  const char* column;
  int mode;
};
const Sort kSorts[] = {{"date", 0}, {"amount", 3}, {"title", 5}};

// How a cell is changed by the user.
enum class Edit { typed, picked, toggled };
// What the change does to the row in the sort of its own column (in any other sort the first
// two are just changes).
enum class Change { moves, newHeading, nothing };
const char* changeName(Change change) {
  switch (change) {
    case Change::moves:
      return "a change that moves the row";
    case Change::newHeading:
      return "a change of the row's heading only";
    case Change::nothing:
      return "no change";
  }
  return "";
}

// What a row's object shows and stores, by attribute.
using Values = std::map<std::string, std::string>;

class AppListCellKeysTest : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    auto& defaults = kvp::UserDefaults::standardUserDefaults();
    defaults.setBoolForKey(true, QStringLiteral("isTransactionMultiColumnMode"));
    delegate = kvtest::launchApplication();
    QUrl url;
    db = kvtest::openNewProtectedDatabase(delegate->mainAppManager()->theDatabaseManager(),
                                          QStringLiteral("Cell keys"), kPassword, url);
    ASSERT_TRUE(db);
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(gui);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(tm);
    auto* categories = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    ASSERT_TRUE(categories);
    for (const char* name : {"Freizeit", "Haushalt", "Wohnen"})
      named << categories->addNewCategoryWithNameSuperCategory(QString::fromUtf8(name), nullptr);
    KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
    accounts->changeTitleForAccount(QStringLiteral("Giro"), giro);
    giro->setCurrency(QStringLiteral("EUR"));
    for (const Seed& seed : kSeeds) {
      KvCDEntry* entry =
          tm->addNewTransactionWithDateAmountToAccount(day(seed.day), dec(seed.amount), giro);
      ASSERT_TRUE(entry);
      entries << entry;
    }
    for (size_t i = 0; i < std::size(kSplitSeeds); ++i) {
      KvCDSplitEntry* split = tm->addNewSplitToTransaction(entries[1]);
      ASSERT_TRUE(split);
      splits << split;
    }
    seed();
    gui->openAccountGui(nullptr);
    window = gui->mainWindow();
    ASSERT_TRUE(window);
    window->show();
    activate(window);
    ASSERT_TRUE(kvtest::waitUntil([&] { return window->isActiveWindow(); }));
    gui->showEntryInTransactionGui(entries[3]);
    QCoreApplication::processEvents();
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    ASSERT_TRUE(section);
    auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
    ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
    list = pane->transactionListGuiCtrl();
    list->transactionListCtrl()->timePeriodChangedToMinDateMaxDate(QDateTime(), QDateTime());
    list->showSplitsForEntry(entries[1], false);
  }
  void TearDown() override {
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("isTransactionMultiColumnMode"));
  }

  // Every entry and split as seeded: Kino without category, the others with one.
  void seed() {
    for (int at = 0; at < int(std::size(kSeeds)); ++at) {
      const Seed& s = kSeeds[at];
      KvCDEntry* entry = entries[at];
      tm->changeDateToForTransaction(day(s.day), entry);
      tm->changeAmountToForTransaction(dec(s.amount), entry);
      tm->setTitleForTransaction(QString::fromUtf8(s.title), entry);
      tm->changeTransferTextForEntry(QString::fromUtf8(s.payee), entry);
      tm->changeCheckNumberForTransaction(QString::fromLatin1(s.check), entry);
      tm->changeCommentForTransaction(QString::fromUtf8(s.comment), entry);
      tm->changeCategoryToForTransaction(at == 3 ? nullptr : named[at % 3], entry);
      tm->setFlagColorToForTransaction(0, entry);
      tm->changeActiveStateToForTransaction(true, entry);
    }
    for (int at = 0; at < int(std::size(kSplitSeeds)); ++at) {
      const SplitSeed& s = kSplitSeeds[at];
      KvCDSplitEntry* split = splits[at];
      tm->changeAmountToForSplit(dec(s.amount), split);
      tm->setTitleForSplit(QString::fromUtf8(s.title), split);
      tm->changeCheckNumberForSplit(QString::fromLatin1(s.check), split);
      tm->changeCommentForSplit(QString::fromUtf8(s.comment), split);
      tm->changeCategoryToForSplit(nullptr, split);
    }
  }

  static Values values(KvCDBasisEntry* object) {
    Values v{{"amount", object->amount().toString().toStdString()},
             {"title", object->title().toStdString()},
             {"payee", object->transfer_partner_description().toStdString()},
             {"check", object->check_number().toStdString()},
             {"comment", object->comment().toStdString()},
             {"category", object->category() ? object->category()->name().toStdString() : ""}};
    if (auto* entry = dynamic_cast<KvCDEntry*>(object)) {
      v["date"] = entry->date().toUTC().date().toString(Qt::ISODate).toStdString();
      v["flag"] = std::to_string(entry->flagColor());
      v["active"] = entry->is_active() ? "yes" : "no";
    }
    return v;
  }
  std::vector<KvCDBasisEntry*> allObjects() const {
    std::vector<KvCDBasisEntry*> all(entries.begin(), entries.end());
    all.insert(all.end(), splits.begin(), splits.end());
    return all;
  }

  KvOsxTableView& table() const { return *list->tableView()->osxTableView(); }
  QWidget* cellOf(const QString& column, KvCDBasisEntry* row) const {
    return table().viewAtColumnRow(table().columnWithIdentifier(column), list->indexOfObject(row));
  }
  // The row object of the cell that holds the keys, or null.
  static KvCDBasisEntry* objectHoldingTheKeys() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
      if (auto* cell = dynamic_cast<KvTableBasisEntryCell*>(w)) return cell->entry();
    return nullptr;
  }
  // The text field whose editor holds the keys, or null.
  static KvTextField* fieldHoldingTheKeys() {
    QWidget* focus = QApplication::focusWidget();
    auto* field = dynamic_cast<KvOsxFieldEditor*>(focus)
                      ? dynamic_cast<KvTextField*>(focus->parentWidget())
                      : nullptr;
    return field && field->isEditing() ? field : nullptr;
  }

  // The text field the cell shows, or null. (Without a meta-object of its own a text field is
  // told from other widgets by its type only.)
  static KvTextField* visibleFieldOf(QWidget* cell) {
    for (QWidget* child : cell->findChildren<QWidget*>())
      if (auto* field = dynamic_cast<KvTextField*>(child); field && field->isVisibleTo(cell))
        return field;
    return nullptr;
  }

  // How the user edits the cell of a column in the row of `object`; none: the cell changes
  // nothing of its row in place (it opens another window, or shows the splits).
  std::optional<Edit> editOf(const QString& column, KvCDBasisEntry* object) const {
    QWidget* cell = cellOf(column, object);
    if (!cell) return std::nullopt;
    if (visibleFieldOf(cell)) return Edit::typed;
    if (dynamic_cast<KvTableEntryCategoryCell*>(cell) || dynamic_cast<KvTableEntryFlagCell*>(cell))
      return Edit::picked;
    if (auto* active = dynamic_cast<KvTableEntryActiveCell*>(cell); active && active->checkbox())
      return Edit::toggled;
    return std::nullopt;
  }

  // The text that makes the change in a typed cell of `column`: in the sort of its own column a
  // value past every other row, one that keeps the row's place but changes its heading (day or
  // first letter), or the text shown.
  QString typedChange(QWidget* cell, KvTextField* field, Change change) const {
    if (change == Change::nothing) return field->text();
    KvCDateFormatter* dates = KvCDateFormatter::standardDateFormatter();
    if (dynamic_cast<KvTableEntryDateCell*>(cell))
      return dates->stringFromDate(day(change == Change::moves ? 20 : 12));
    if (dynamic_cast<KvTableEntryAmountCell*>(cell))
      return QString::fromLatin1(change == Change::moves ? "-999" : "-14");
    return QString::fromLatin1(change == Change::moves ? "Zoo" : "Lido");
  }

  // Starts the edit of a typed cell as a user does: a click selects the row, the next edits the
  // cell; the whole text is selected.
  static void editCell(KvTextField* field) {
    ASSERT_TRUE(field);
    activate(field);
    for (int click = 0; click < 2 && !field->isEditing(); ++click) clickOn(field);
    ASSERT_TRUE(kvtest::waitUntil([&] { return field->currentEditor() != nullptr; }))
        << focusName();
    QTest::keyClick(field->currentEditor(), Qt::Key_A, Qt::ControlModifier);
  }

  // Picks from the menu a button of the cell opens with Space: another value (two or one items
  // on from the one shown, a category by its name), or the value shown.
  void pickFromMenu(QWidget* cell, Change change) {
    auto* button = cell->findChild<QAbstractButton*>();
    ASSERT_TRUE(button);
    // Categories by name: the menu also offers to make a new one, which leaves the list.
    const bool byName = dynamic_cast<KvTableEntryCategoryCell*>(cell) != nullptr;
    activate(button);
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(kvtest::waitUntil([&] { return kvtest::holds(button); })) << focusName();
    bool answered = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || answered) return;
      answered = true;
      QList<QAction*> items;
      for (QAction* action : menu->actions())
        if (action->isEnabled() && !action->isSeparator() && !action->menu()) items << action;
      const int shown = int(items.indexOf(menu->activeAction()));
      QAction* chosen = nullptr;
      if (change != Change::nothing) {
        const QString name = QString::fromLatin1(change == Change::moves ? "Wohnen" : "Haushalt");
        for (QAction* action : items)
          if (action->text() == name) chosen = action;
        if (!chosen && !byName && !items.isEmpty())
          chosen = items.value((shown + (change == Change::moves ? 2 : 1)) % int(items.size()));
      } else if (shown >= 0) {
        chosen = items[shown];
      }
      if (!chosen) {
        QTest::keyClick(menu, Qt::Key_Escape);
        return;
      }
      menu->setActiveAction(chosen);
      QTest::keyClick(menu, Qt::Key_Return);
    });
    poll.start();
    QTest::keyClick(button, Qt::Key_Space);
    poll.stop();
    ASSERT_TRUE(answered) << "Space opened no menu";
    ASSERT_FALSE(QApplication::activePopupWidget()) << "the menu stayed open";
  }

  // Makes the change in the cell of `column` of the row of `object`.
  void change(const QString& column, KvCDBasisEntry* object, Edit edit, Change change) {
    QWidget* cell = cellOf(column, object);
    ASSERT_TRUE(cell);
    if (edit == Edit::typed) {
      KvTextField* field = visibleFieldOf(cell);
      ASSERT_NO_FATAL_FAILURE(editCell(field));
      QTest::keyClicks(field->currentEditor(), typedChange(cell, field, change));
    } else if (edit == Edit::picked) {
      ASSERT_NO_FATAL_FAILURE(pickFromMenu(cell, change));
      // The window comes forward again as the menu closes (the offscreen platform leaves that
      // to the test).
      activate(window);
      kvtest::waitUntil([&] { return window->isActiveWindow(); });
    } else {
      auto* box = dynamic_cast<KvTableEntryActiveCell*>(cell)->checkbox();
      activate(box);
      box->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(kvtest::waitUntil([&] { return kvtest::holds(box); })) << focusName();
      if (change != Change::nothing) QTest::keyClick(box, Qt::Key_Space);
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    // The keys come back to the window as it becomes active again, later on a busy machine.
    kvtest::waitUntil([] { return QApplication::focusWidget() != nullptr; });
  }

  // The keys stand in a cell of `object`'s row, which is selected.
  ::testing::AssertionResult keysWith(KvCDBasisEntry* object, const char* after) const {
    KvCDBasisEntry* holder = objectHoldingTheKeys();
    if (holder != object)
      return ::testing::AssertionFailure()
             << "after " << after << " the keys are in "
             << (holder ? holder->title().toStdString() : std::string(focusName()));
    if (!list->selectedEntries().contains(object))
      return ::testing::AssertionFailure() << "after " << after << " its row is not selected";
    return ::testing::AssertionSuccess();
  }

  // Presses `key` in what holds the keys.
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    QTest::keyClick(focus, key, modifiers);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // One case: the change in the column's cell of `object`'s row, then `leave` (and Tab on) until a
  // text field of the row takes the keys, typing there and Tab. Every other entry and split is
  // unchanged and the typed text is `object`'s.
  void runCase(const QString& column, KvCDBasisEntry* object, Edit edit, Change kind, Qt::Key leave,
               Qt::KeyboardModifiers leaveModifiers) {
    std::map<KvCDBasisEntry*, Values> before;
    for (KvCDBasisEntry* other : allObjects()) before[other] = values(other);
    ASSERT_NO_FATAL_FAILURE(change(column, object, edit, kind));
    ASSERT_TRUE(keysWith(object, "the change"));
    // Return commits what was typed and goes on editing; on a button it would press it.
    if (leave == Qt::Key_Return && edit != Edit::typed) leave = Qt::Key_Tab;
    ASSERT_NO_FATAL_FAILURE(press(leave, leaveModifiers));
    // Checked, not required: without the rule the typing below shows what it then changes.
    EXPECT_TRUE(keysWith(object, "the key after the change"));
    // On to a field: a button's stop (category, flag) takes no typing.
    for (int step = 0; step < 20 && !fieldHoldingTheKeys(); ++step) {
      ASSERT_NO_FATAL_FAILURE(press(leave == Qt::Key_Return ? Qt::Key_Tab : leave, leaveModifiers));
      EXPECT_TRUE(keysWith(object, "a further key"));
    }
    KvTextField* field = fieldHoldingTheKeys();
    ASSERT_TRUE(field) << "no field of the row took the keys: " << focusName();
    QWidget* landed = field->parentWidget();
    while (landed && !dynamic_cast<KvTableBasisEntryCell*>(landed)) landed = landed->parentWidget();
    QString typed = QStringLiteral("Getippt");
    std::vector<std::string> stored = {"Getippt"};
    if (dynamic_cast<KvTableEntryDateCell*>(landed)) {
      typed = KvCDateFormatter::standardDateFormatter()->stringFromDate(day(3));
      stored = {"2026-12-03"};
    } else if (dynamic_cast<KvTableEntryAmountCell*>(landed)) {
      typed = QStringLiteral("-77");
      stored = {"-77", "77"};  // a split counts against its stored sign
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), typed);
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Tab));
    EXPECT_TRUE(keysWith(object, "Tab after typing"));
    for (QWidget* alert : kvtest::visibleAlertWindows()) alert->close();
    for (KvCDBasisEntry* other : allObjects()) {
      if (other == object) continue;
      SCOPED_TRACE(other->title().toStdString());
      EXPECT_EQ(values(other), before[other]);
    }
    bool found = false;
    for (const auto& [key, value] : values(object))
      for (const std::string& text : stored) found = found || value == text;
    EXPECT_TRUE(found) << "the typed \"" << typed.toStdString() << "\" is not "
                       << "the edited row's";
  }

  // Every case of one sort: each column the user edits in an entry's and a split's row, with
  // each kind of change, left by `leave`.
  void runSort(const Sort& sort, const std::vector<Change>& changes, Qt::Key leave,
               Qt::KeyboardModifiers leaveModifiers, bool withSplits) {
    int cases = 0;
    std::vector<KvCDBasisEntry*> rows = {entries[3]};
    if (withSplits) rows.push_back(splits[0]);
    for (KvCDBasisEntry* object : rows) {
      for (const KvTransactionListColumn& column : KvTransactionListColumn::all()) {
        for (Change kind : changes) {
          if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
          seed();
          list->transactionListCtrl()->setSortModeAscending(sort.mode, true);
          ASSERT_TRUE(kvtest::waitUntil([&] { return list->indexOfObject(object) >= 0; }));
          list->selectEntriesFromArray({object});
          const std::optional<Edit> edit = editOf(column.identifier, object);
          if (!edit) continue;
          SCOPED_TRACE(std::string("sorted by ") + sort.column + ", " +
                       column.identifier.toStdString() + " cell of " +
                       object->title().toStdString() + ", " + changeName(kind));
          ASSERT_NO_FATAL_FAILURE(
              runCase(column.identifier, object, *edit, kind, leave, leaveModifiers));
          ++cases;
        }
      }
    }
    // The entry's row has the date, title, amount, payee, check and comment fields, the flag and
    // category menus and the active box at least; the split's the texts, amount and category.
    EXPECT_GE(cases, int(changes.size()) * (withSplits ? 9 + 5 : 9));
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCOpenDatabaseManager* db = nullptr;
  KvOpenDatabaseGuiCtrl* gui = nullptr;
  KvCTransactionsManager* tm = nullptr;
  QList<KvCDCategory*> named;
  QList<KvCDEntry*> entries;
  QList<KvCDSplitEntry*> splits;
  QWidget* window = nullptr;
  KvTransactionListGuiCtrl* list = nullptr;
};

const std::vector<Change> kAllChanges = {Change::moves, Change::newHeading, Change::nothing};

}  // namespace

TEST_F(AppListCellKeysTest, TabAfterAChangeInTheDateSortedListStaysWithTheEntry) {
  runSort(kSorts[0], kAllChanges, Qt::Key_Tab, Qt::NoModifier, true);
}

TEST_F(AppListCellKeysTest, TabAfterAChangeInTheAmountSortedListStaysWithTheEntry) {
  runSort(kSorts[1], kAllChanges, Qt::Key_Tab, Qt::NoModifier, true);
}

TEST_F(AppListCellKeysTest, TabAfterAChangeInTheTitleSortedListStaysWithTheEntry) {
  runSort(kSorts[2], kAllChanges, Qt::Key_Tab, Qt::NoModifier, true);
}

// Shift+Tab and Return after a change that moves the row, in each sort.
TEST_F(AppListCellKeysTest, ShiftTabAndReturnAfterAChangeStayWithTheEntry) {
  for (const Sort& sort : kSorts) {
    SCOPED_TRACE("Shift+Tab");
    runSort(sort, {Change::moves}, Qt::Key_Tab, Qt::ShiftModifier, false);
    if (HasFatalFailure()) return;
  }
  for (const Sort& sort : kSorts) {
    SCOPED_TRACE("Return");
    runSort(sort, {Change::moves}, Qt::Key_Return, Qt::NoModifier, false);
    if (HasFatalFailure()) return;
  }
}

// Shift+Tab from a row's first control, and on all the way round the row: each key takes the keys
// to the control before, from the first to the last, always a control of the same entry or
// split, in sight; what is typed then lands in the row.
TEST_F(AppListCellKeysTest, ShiftTabFromARowsFirstControlGoesRoundTheRow) {
  for (KvCDBasisEntry* object : std::vector<KvCDBasisEntry*>{entries[3], splits[0]}) {
    SCOPED_TRACE(object->title().toStdString());
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    seed();
    list->selectEntriesFromArray({object});
    activate(window);
    const QList<QWidget*> stops = table().keyControlsOfRow(list->indexOfObject(object));
    const int count = int(stops.size());
    ASSERT_GE(count, 2);
    // A click into the row's first field, then Shift+Tab back to the row's first control.
    int first = 0;
    while (first < count && !dynamic_cast<KvTextField*>(stops[first])) ++first;
    ASSERT_LT(first, count);
    ASSERT_NO_FATAL_FAILURE(editCell(dynamic_cast<KvTextField*>(stops[first])));
    for (int step = 0; step < first; ++step)
      ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Backtab, Qt::ShiftModifier));
    ASSERT_TRUE(kvtest::holds(stops.first())) << focusName();
    for (int step = 1; step <= count + 1; ++step) {
      SCOPED_TRACE("Shift+Tab " + std::to_string(step));
      // What the keyboard sends for Shift+Tab.
      ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Backtab, Qt::ShiftModifier));
      ASSERT_TRUE(keysWith(object, "Shift+Tab"));
      QWidget* focus = QApplication::focusWidget();
      const QList<QWidget*> now = table().keyControlsOfRow(list->indexOfObject(object));
      ASSERT_EQ(int(now.size()), count);
      QWidget* expected = now[((-step) % count + count) % count];
      EXPECT_TRUE(focus == expected || expected->isAncestorOf(focus))
          << focusName() << " holds the keys";
      EXPECT_GT(kvtest::seenRect(focus).width(), 0) << "the keys are out of sight";
    }
  }
  // Typed where the keys are: the row's.
  for (int step = 0; step < 20 && !fieldHoldingTheKeys(); ++step)
    ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Backtab, Qt::ShiftModifier));
  ASSERT_TRUE(fieldHoldingTheKeys()) << focusName();
  EXPECT_TRUE(keysWith(splits[0], "Shift+Tab to a field"));
}

namespace {

// The pixels of `image` that read against `ground` as text must.
int readablePixels(const QImage& image, const QColor& ground) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (KvSelectionColors::contrast(image.pixelColor(x, y), ground) >=
          KvSelectionColors::kReadableTextContrast)
        ++count;
  return count;
}

}  // namespace

// What is typed into a cell of the selected row shows in the window as it is typed, whichever way
// the keys came into the cell: Tab from the control before it, Shift+Tab from the one after it,
// or a click. Every text field of an entry's and of a split's row.
TEST_F(AppListCellKeysTest, WhatIsTypedInACellOfTheSelectedRowShows) {
  const QString typed = QStringLiteral("4321");
  enum class Way { tab, shiftTab, click };
  int cases = 0;
  for (KvCDBasisEntry* object : std::vector<KvCDBasisEntry*>{entries[3], splits[0]}) {
    const int stopCount = int(table().keyControlsOfRow(list->indexOfObject(object)).size());
    for (int at = 0; at < stopCount; ++at) {
      for (Way way : {Way::tab, Way::shiftTab, Way::click}) {
        if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
        seed();
        list->selectEntriesFromArray({object});
        activate(window);
        const QList<QWidget*> stops = table().keyControlsOfRow(list->indexOfObject(object));
        ASSERT_EQ(int(stops.size()), stopCount);
        auto* field = dynamic_cast<KvTextField*>(stops[at]);
        if (!field) break;
        const int column = table().cellHoldingView(field).first;
        ASSERT_GE(column, 0);
        SCOPED_TRACE(object->title().toStdString() + ", " +
                     table().tableColumns()[size_t(column)]->identifier().toStdString() +
                     " cell, reached by " +
                     (way == Way::tab        ? "Tab"
                      : way == Way::shiftTab ? "Shift+Tab"
                                             : "a click"));
        const QString shown = field->text();
        if (way == Way::click) {
          clickOn(field);
        } else {
          const int from = way == Way::tab ? at - 1 : at + 1;
          stops[(from + stopCount) % stopCount]->setFocus(Qt::TabFocusReason);
          QCoreApplication::processEvents();
          ASSERT_NO_FATAL_FAILURE(
              press(Qt::Key_Tab, way == Way::tab ? Qt::NoModifier : Qt::ShiftModifier));
        }
        ASSERT_EQ(fieldHoldingTheKeys(), field) << focusName();
        KvOsxFieldEditor* editor = field->currentEditor();
        // The list leaves a cell past its right edge where it is (the test screen is narrow):
        // scrolled as the user would, the cell's start at the list's left.
        QScrollBar* across = list->tableView()->horizontalScrollBar();
        across->setValue(across->value() +
                         field->mapTo(list->tableView()->viewport(), QPoint()).x());
        QCoreApplication::processEvents();
        ASSERT_EQ(fieldHoldingTheKeys(), field) << focusName();
        const QRect seen = kvtest::seenRect(editor);
        ASSERT_GE(seen.width(), std::min(editor->width(), 80)) << "the cell is not in sight";
        const QColor ground = editor->palette().color(QPalette::Base);
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(editor, Qt::Key_Backspace);
        QCoreApplication::processEvents();
        const int empty = readablePixels(window->grab(seen).toImage(), ground);
        QTest::keyClicks(editor, typed);
        QCoreApplication::processEvents();
        ASSERT_EQ(editor->text(), typed);
        const int written = readablePixels(window->grab(seen).toImage(), ground);
        // Four digits of a 13 to 15 point font: far more than the caret.
        EXPECT_GE(written - empty, 40) << "the typed digits do not show";
        // The shown text back, so leaving the cell changes nothing.
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, shown);
        ++cases;
      }
    }
  }
  // The entry's date, title, amount, payee, check and comment; the split's title, amount, check
  // and comment; each three ways.
  EXPECT_GE(cases, 3 * (6 + 4));
}

// A list narrower than its columns follows the keys sideways: Tab through every control of an
// entry's and of a split's row from the first, then Shift+Tab back from the last, and the cell
// that holds the keys stands in the list's sight each time, or where it is wider than the list,
// as much of the control in it that takes the typing as the list can show.
TEST_F(AppListCellKeysTest, TheCellThatHoldsTheKeysIsInSight) {
  QWidget* viewport = list->tableView()->viewport();
  ASSERT_GT(table().contentWidth(), viewport->width()) << "the list shows all its columns";
  int cases = 0;
  for (KvCDBasisEntry* object : std::vector<KvCDBasisEntry*>{entries[3], splits[0]}) {
    for (const bool forward : {true, false}) {
      if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
      seed();
      list->selectEntriesFromArray({object});
      activate(window);
      const QList<QWidget*> stops = table().keyControlsOfRow(list->indexOfObject(object));
      ASSERT_GE(stops.size(), 2);
      // The list scrolled to the far side from where the keys go.
      QScrollBar* across = list->tableView()->horizontalScrollBar();
      across->setValue(forward ? across->maximum() : across->minimum());
      QCoreApplication::processEvents();
      (forward ? stops.first() : stops.last())->setFocus(Qt::TabFocusReason);
      QCoreApplication::processEvents();
      for (qsizetype step = 0; step < stops.size(); ++step) {
        if (step > 0)
          ASSERT_NO_FATAL_FAILURE(press(Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier));
        QWidget* focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && table().isAncestorOf(focus)) << focusName();
        const auto [column, row] = table().cellHoldingView(focus);
        ASSERT_EQ(row, list->indexOfObject(object)) << focusName();
        QWidget* cell = table().viewAtColumnRow(column, row);
        SCOPED_TRACE(object->title().toStdString() + ", " +
                     table().tableColumns()[size_t(column)]->identifier().toStdString() +
                     " cell, reached by " + (forward ? "Tab" : "Shift+Tab"));
        const QRect cellRect(cell->mapTo(viewport, QPoint(0, 0)), cell->size());
        const QRect seen = cellRect & viewport->rect();
        if (cell->width() <= viewport->width()) {
          EXPECT_EQ(seen, cellRect) << "the cell is not whole in sight";
        } else {
          // As much of the control as the list can show (a wide field may be wider still).
          const QRect control(focus->mapTo(viewport, QPoint(0, 0)), focus->size());
          const QRect shown = control & viewport->rect();
          EXPECT_EQ(shown.width(), std::min(control.width(), viewport->width()))
              << "the control is not in sight";
          EXPECT_EQ(shown.height(), control.height()) << "the control is not in sight";
        }
        ++cases;
      }
    }
  }
  // The entry's date, title, amount, payee, check and comment, flag, category and active box;
  // the split's title, amount, check, comment and category; both ways.
  EXPECT_GE(cases, 2 * (9 + 5));
}
