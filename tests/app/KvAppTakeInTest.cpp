// The save on its own takes in text left in a field at its latest time without touching the edit:
// typed through the real window with real keys into a row's amount and date cells, a split row's
// amount cell, the inspector's date field and a payee linked to a contact, and left there until
// the save (its latest time shortened) has run. What can be read is stored, what cannot stays as
// typed; the field keeps its text, caret, selection and undo; no question opens; the user's next
// keys and Tab store exactly what the finished text says.

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDContact.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvDateTextView.h"
#include "KvError.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxDBWindow.h"
#include "KvOsxTableView.h"
#include "KvTableEntryAmountCell.h"
#include "KvTableEntryDateCell.h"
#include "KvTableEntryTextCell.h"
#include "KvTextField.h"
#include "KvTextView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvTransferPartnerChooser.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

using kvtest::activate;
using kvtest::clickOn;
using kvtest::focusName;
using kvtest::holds;

const QString kPassword = QStringLiteral("Nichts halb Getipptes 2026");

kvp::Decimal dec(const char* text) { return kvp::Decimal::fromString(QString::fromLatin1(text)); }

// The field editor with the keys: its text, caret, selection and undo.
std::string editState() {
  if (const auto* text = qobject_cast<const QPlainTextEdit*>(QApplication::focusWidget()))
    return "'" + text->toPlainText().toStdString() + "' anchor " +
           std::to_string(text->textCursor().anchor()) + " caret " +
           std::to_string(text->textCursor().position()) + " undo " +
           (text->document()->isUndoAvailable() ? "yes" : "no");
  const auto* line = qobject_cast<const QLineEdit*>(QApplication::focusWidget());
  if (!line) return std::string("no line edit but ") + focusName();
  return "'" + line->text().toStdString() + "' caret " + std::to_string(line->cursorPosition()) +
         " selected '" + line->selectedText().toStdString() + "' undo " +
         (line->isUndoAvailable() ? "yes" : "no");
}

// Answers the question on screen with `key` (Return, Escape) as the user does; true once it has
// gone.
bool answerQuestion(Qt::Key key) {
  if (!kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); })) return false;
  QWidget* question = kvtest::visibleAlertWindows().constLast();
  kvtest::waitUntil([&] {
    QWidget* focus = QApplication::focusWidget();
    return focus && question->isAncestorOf(focus);
  });
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && question->isAncestorOf(focus) ? focus : question, key);
  return kvtest::waitUntil([] { return kvtest::visibleAlertWindows().isEmpty(); });
}

QDateTime day(int year, int month, int dayOfMonth) {
  return QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), Qt::UTC);
}

class AppTakeInTest : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    // Every column in cells of its own.
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        true, QStringLiteral("isTransactionMultiColumnMode"));
    delegate = kvtest::launchApplication();
    QUrl url;
    db = kvtest::openNewProtectedDatabase(delegate->mainAppManager()->theDatabaseManager(),
                                          QStringLiteral("Take-in"), kPassword, url);
    ASSERT_TRUE(db);
    // The save runs when a test runs it (at its latest time), never earlier by itself.
    db->setAutosaveDelaysForTesting(600000, 600000);
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(gui);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(tm);
    giro = accounts->addNewAccountToAccountList(nullptr);
    accounts->changeTitleForAccount(QStringLiteral("Giro"), giro);
    giro->setCurrency(QStringLiteral("EUR"));
    rent = tm->addNewTransactionWithDateAmountToAccount(day(2026, 3, 1), dec("-700"), giro);
    ASSERT_TRUE(rent);
    rent->setTitle(QStringLiteral("Rent"));
    shop = tm->addNewTransactionWithDateAmountToAccount(day(2026, 3, 2), dec("-30"), giro);
    ASSERT_TRUE(shop);
    shop->setTitle(QStringLiteral("Shop"));
    part = tm->addNewSplitToTransaction(shop);
    ASSERT_TRUE(part);
    tm->changeAmountToForSplit(dec("-20"), part);
    erika = db->managedObjectContext()->insertNewObject<KvCDContact>(QStringLiteral("Contact"));
    erika->setIs_person(true);
    erika->setFirst_name(QStringLiteral("Erika"));
    erika->setLast_name(QStringLiteral("Mustermann"));
    tm->changeTransferContactForEntry(erika, rent);
    gui->openAccountGui(nullptr);
    window = gui->mainWindow();
    ASSERT_TRUE(window);
    window->show();
    activate(window);
    ASSERT_TRUE(kvtest::waitUntil([&] { return window->isActiveWindow(); }));
    gui->showEntryInTransactionGui(rent);
    QCoreApplication::processEvents();
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    ASSERT_TRUE(section);
    auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
    ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
    list = pane->transactionListGuiCtrl();
    list->showSplitsForEntry(shop, false);
    // What the set-up changed is saved before the user starts.
    ASSERT_NO_FATAL_FAILURE(saveWhatWaits());
  }
  void TearDown() override {
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("isTransactionMultiColumnMode"));
  }

  QWidget* cellOf(const char* column, KvCDBasisEntry* row) const {
    KvOsxTableView& inner = *list->tableView()->osxTableView();
    return inner.viewAtColumnRow(inner.columnWithIdentifier(QString::fromLatin1(column)),
                                 list->indexOfObject(row));
  }
  KvTextField* amountFieldOf(KvCDBasisEntry* row) const {
    auto* cell = dynamic_cast<KvTableEntryAmountCell*>(cellOf("amount", row));
    return cell ? cell->textField() : nullptr;
  }
  KvTextField* dateFieldOf(KvCDBasisEntry* row) const {
    auto* cell = dynamic_cast<KvTableEntryDateCell*>(cellOf("date", row));
    return cell ? cell->dateTextField() : nullptr;
  }

  // Edits a list cell's field as a user does: a click selects the row, the next edits the cell;
  // the whole text is selected.
  static void editCell(KvTextField* field) {
    ASSERT_TRUE(field);
    activate(field);
    for (int click = 0; click < 2 && !field->isEditing(); ++click) clickOn(field);
    ASSERT_TRUE(kvtest::waitUntil([&] { return field->currentEditor() != nullptr; }))
        << focusName();
    QTest::keyClick(field->currentEditor(), Qt::Key_A, Qt::ControlModifier);
  }

  // What waits for the save on its own is saved now, as that save would.
  void saveWhatWaits() {
    db->runScheduledAutosaveAtItsLatestTimeForTesting();
    ASSERT_TRUE(kvtest::waitUntil([&] { return !db->hasChangesToSave(); }));
  }

  // Leaves the typing where it is while the save on its own runs at its latest time, and the
  // events it left behind have been handled.
  void waitForTheSave() {
    QCoreApplication::processEvents();  // a key starts the save's latest time once delivered
    ASSERT_TRUE(gui->isUserEditingInDatabaseGUI()) << "nothing typed waits for the save";
    ASSERT_TRUE(db->isAutosaveScheduled()) << "the typing started no save";
    db->runScheduledAutosaveAtItsLatestTimeForTesting();
    ASSERT_FALSE(db->isAutosaveScheduled()) << "the save did not run";
    db->waitForCryptAndSyncThread();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCOpenDatabaseManager* db = nullptr;
  KvOpenDatabaseGuiCtrl* gui = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* giro = nullptr;
  KvCDEntry* rent = nullptr;
  KvCDEntry* shop = nullptr;
  KvCDSplitEntry* part = nullptr;
  KvCDContact* erika = nullptr;
  QWidget* window = nullptr;
  KvTransactionListGuiCtrl* list = nullptr;
};

}  // namespace

// A row's and a split row's amount cell: text that cannot be read yet stays as typed and the
// stored amount stays; text that reads is stored and stays as typed too (no "-12.50" over
// "-12.5"). The next keys and Tab store what the whole text says.
TEST_F(AppTakeInTest, AmountCellsKeepWhatIsTypedWhileTheSaveTakesItIn) {
  struct Case {
    const char* row;
    const char* typed;
    const char* storedAtSave;  // null: the amount before
    const char* more;
    const char* storedAtTab;
  };
  const Case cases[] = {
      {"entry", "-5+", nullptr, "3", "-2"},
      {"entry", "-12.5", "-12.5", "5", "-12.55"},
      // A split counts against its stored sign: "-2" shown is 2 stored.
      {"split", "-5+", nullptr, "3", "2"},
      {"split", "-12.5", "12.5", "5", "12.55"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " row, " + c.typed + " then " + c.more);
    KvCDBasisEntry* item =
        std::string(c.row) == "entry" ? static_cast<KvCDBasisEntry*>(rent) : part;
    const kvp::Decimal before = item->amount();
    KvTextField* field = amountFieldOf(item);
    ASSERT_NO_FATAL_FAILURE(editCell(field));
    QTest::keyClicks(field->currentEditor(), QString::fromLatin1(c.typed));
    const std::string typed = editState();
    ASSERT_NO_FATAL_FAILURE(waitForTheSave());
    EXPECT_EQ(editState(), typed);
    EXPECT_TRUE(kvtest::visibleAlertWindows().isEmpty());
    EXPECT_EQ(item->amount().toString(),
              (c.storedAtSave ? dec(c.storedAtSave) : before).toString());
    ASSERT_TRUE(field->currentEditor()) << focusName();
    QTest::keyClicks(field->currentEditor(), QString::fromLatin1(c.more));
    QTest::keyClick(field->currentEditor(), Qt::Key_Tab);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(item->amount().toString(), dec(c.storedAtTab).toString());
  }
}

// A row's date cell and the inspector's date field: the beginning of a date stays as typed
// while the save runs, and the finished date is stored at Tab.
TEST_F(AppTakeInTest, DateFieldsKeepTheBeginningOfADateWhileTheSaveTakesItIn) {
  KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter();
  const QDateTime before = rent->date();
  struct Case {
    const char* where;
    QDateTime date;
  };
  const Case cases[] = {{"date cell", day(2026, 3, 15)}, {"inspector", day(2026, 12, 15)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const QString whole = formatter->stringFromDate(c.date);
    // Up to and with the first separator after the first number ("3/", "12/1"): no date yet in
    // the cell; in the inspector a day the field can read already.
    int cut = 0;
    while (cut < whole.size() && whole.at(cut).isDigit()) ++cut;
    ++cut;
    if (std::string(c.where) == "inspector") ++cut;
    KvTextField* field = nullptr;
    if (std::string(c.where) == "date cell") {
      field = dateFieldOf(rent);
      ASSERT_NO_FATAL_FAILURE(editCell(field));
    } else {
      gui->showEntryInTransactionGui(rent);
      KvEntryInspectorGuiCtrl* inspector = list->inspector();
      ASSERT_TRUE(inspector && inspector->dateField());
      field = inspector->dateField()->dateField();
      activate(field);
      field->becomeFirstResponder();
      ASSERT_TRUE(kvtest::waitUntil([&] { return holds(field); })) << focusName();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    }
    QTest::keyClicks(QApplication::focusWidget(), whole.left(cut));
    activate(field);
    ASSERT_TRUE(kvtest::waitUntil([&] { return holds(field); })) << focusName();
    const std::string typed = editState();
    ASSERT_NO_FATAL_FAILURE(waitForTheSave());
    activate(field);
    kvtest::waitUntil([&] { return holds(field); });
    EXPECT_EQ(editState(), typed);
    EXPECT_TRUE(kvtest::visibleAlertWindows().isEmpty());
    // The cell cannot read "3/" and keeps the date; the inspector reads "12/1" as the first of
    // December, as Tab there would.
    if (std::string(c.where) == "date cell") {
      EXPECT_EQ(rent->date().toString(Qt::ISODate), before.toString(Qt::ISODate));
    } else {
      EXPECT_EQ(rent->date().toUTC().date().month(), 12);
      EXPECT_EQ(rent->date().toUTC().date().day(), 1);
    }
    ASSERT_TRUE(holds(field)) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), whole.mid(cut));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(rent->date().toUTC().date().toString(Qt::ISODate),
              c.date.date().toString(Qt::ISODate));
  }
}

// A payee linked to a contact, typed on: the save neither asks whether the text replaces the
// contact nor drops the typing nor unlinks the contact. Tab then asks as it always does, and the
// answer to use the text stores it.
TEST_F(AppTakeInTest, APayeeLinkedToAContactIsNotQuestionedWhileTheSaveTakesItIn) {
  gui->showEntryInTransactionGui(rent);
  KvEntryInspectorGuiCtrl* inspector = list->inspector();
  ASSERT_TRUE(inspector && inspector->transferPartnerChooser());
  KvTextField* field = inspector->transferPartnerChooser()->transferPartnerTextField();
  ASSERT_TRUE(field);
  activate(field);
  field->becomeFirstResponder();
  ASSERT_TRUE(kvtest::waitUntil([&] { return holds(field); })) << focusName();
  const QString name = field->text();
  ASSERT_FALSE(name.isEmpty());
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" und Sohn"));
  activate(field);
  ASSERT_TRUE(kvtest::waitUntil([&] { return holds(field); })) << focusName();
  const std::string typed = editState();
  ASSERT_NO_FATAL_FAILURE(waitForTheSave());
  EXPECT_TRUE(kvtest::visibleAlertWindows().isEmpty()) << "the save asked a question";
  for (QWidget* alert : kvtest::visibleAlertWindows()) alert->close();
  activate(field);
  kvtest::waitUntil([&] { return holds(field); });
  EXPECT_EQ(editState(), typed);
  EXPECT_EQ(rent->transfer_contact(), erika);

  // The real end of the edit asks; using the text stores it in place of the contact.
  ASSERT_TRUE(holds(field)) << focusName();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }))
      << "Tab did not ask";
  ASSERT_TRUE(answerQuestion(Qt::Key_Return));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(rent->transfer_contact(), nullptr);
  EXPECT_EQ(rent->transfer_text(), name + QStringLiteral(" und Sohn"));
}

// An entry of a recurring rule: a change asks which of the rule's entries it concerns. Its title
// typed on in the list and in the inspector is left alone by the save, which asks nothing; Tab
// then asks as it always does.
TEST_F(AppTakeInTest, AnEntryOfARecurringRuleIsNotQuestionedWhileTheSaveTakesItIn) {
  KvCDEntry* gym = tm->addNewTransactionWithDateAmountToAccount(day(2026, 3, 3), dec("-40"), giro);
  ASSERT_TRUE(gym);
  gym->setTitle(QStringLiteral("Gym"));
  KvErrorPtr error;
  ASSERT_TRUE(tm->createRecurringTransactionRuleFromTransactionRepeatModusRepeatFactorError(
      gym, 3, 1, &error));
  gui->showEntryInTransactionGui(gym);
  ASSERT_NO_FATAL_FAILURE(saveWhatWaits());
  for (const char* where : {"title cell", "inspector"}) {
    SCOPED_TRACE(where);
    QWidget* field = nullptr;
    if (std::string(where) == "title cell") {
      auto* cell = dynamic_cast<KvTableEntryTextCell*>(cellOf("title", gym));
      ASSERT_TRUE(cell);
      ASSERT_NO_FATAL_FAILURE(editCell(cell->textField()));
      field = cell->textField();
    } else {
      gui->showEntryInTransactionGui(gym);
      KvEntryInspectorGuiCtrl* inspector = list->inspector();
      ASSERT_TRUE(inspector && inspector->titleField());
      field = inspector->titleField();
      activate(field);
      inspector->titleField()->becomeFirstResponder();
      ASSERT_TRUE(kvtest::waitUntil([&] { return holds(field); })) << focusName();
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    const QString title = gym->title();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" Plus"));
    const std::string typed = editState();
    ASSERT_NO_FATAL_FAILURE(waitForTheSave());
    EXPECT_TRUE(kvtest::visibleAlertWindows().isEmpty()) << "the save asked a question";
    for (QWidget* alert : kvtest::visibleAlertWindows()) alert->close();
    activate(field);
    kvtest::waitUntil([&] { return holds(field); });
    EXPECT_EQ(editState(), typed);
    EXPECT_EQ(gym->title(), title);

    ASSERT_TRUE(holds(field)) << focusName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }))
        << "Tab did not ask";
    ASSERT_TRUE(answerQuestion(Qt::Key_Return));
  }
}

// The list sorted by the column whose cell is edited: a value that moves its row, left there
// until the save has taken it in, then corrected and Tab. The row stays under its editor until
// the edit ends, and what the editor stores goes to the entry it was opened on: that entry ends
// with the corrected value, every other entry and every other attribute as they were.
TEST_F(AppTakeInTest, ASaveMovesNoRowFromUnderItsCellEditor) {
  KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter();
  KvCDAccount* cash =
      dynamic_cast<KvCAccountsManager*>(db->accountsManager())->addNewAccountToAccountList(nullptr);
  cash->setCurrency(QStringLiteral("EUR"));
  struct Seed {
    int dayOfMonth;
    const char* amount;
    const char* title;
    const char* check;
    const char* payee;
  };
  const Seed seeds[] = {{1, "-10", "Alpha", "100", "Anna"},
                        {2, "-20", "Beta", "200", "Bert"},
                        {3, "-30", "Gamma", "300", "Carl"}};
  QList<KvCDEntry*> entries;
  for (const Seed& seed : seeds) {
    KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(day(2026, 4, seed.dayOfMonth),
                                                                    dec(seed.amount), cash);
    ASSERT_TRUE(entry);
    entry->setTitle(QString::fromLatin1(seed.title));
    tm->changeCheckNumberForTransaction(QString::fromLatin1(seed.check), entry);
    tm->changeTransferTextForEntry(QString::fromLatin1(seed.payee), entry);
    entries << entry;
  }
  // Everything the editable cells of a row show and store, by column.
  using Values = std::map<std::string, std::string>;
  const auto values = [](KvCDEntry* entry) {
    return Values{{"date", entry->date().toUTC().date().toString(Qt::ISODate).toStdString()},
                  {"amount", entry->amount().toString().toStdString()},
                  {"title", entry->title().toStdString()},
                  {"check", entry->check_number().toStdString()},
                  {"contact", entry->transfer_text().toStdString()}};
  };
  // Each editable cell whose key a sort mode of the list orders by, with a value that moves the
  // edited row past the others in ascending order and its correction.
  struct Case {
    const char* column;
    int sortMode;
    QString moving;
    QString corrected;
    std::string stored;  // what the corrected text stores
  };
  const Case cases[] = {
      {"date", 0, formatter->stringFromDate(day(2026, 4, 5)),
       formatter->stringFromDate(day(2026, 4, 6)), "2026-04-06"},
      // Ascending amounts put the edited row (-10) last: "-50" moves it first.
      {"amount", 3, QStringLiteral("-50"), QStringLiteral("-60"), "-60"},
      {"title", 5, QStringLiteral("Zulu"), QStringLiteral("Zora"), "Zora"},
      {"check", 7, QStringLiteral("900"), QStringLiteral("800"), "800"},
      {"contact", 4, QStringLiteral("Zeno"), QStringLiteral("Zora"), "Zora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + " cell, sorted by it");
    // Tab left the keys in the next cell of the last case's entry: the user leaves it first.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    list->transactionListCtrl()->setSortModeAscending(c.sortMode, true);
    gui->showEntryInTransactionGui(entries.first());
    ASSERT_TRUE(kvtest::waitUntil([&] { return list->indexOfObject(entries.first()) >= 0; }));
    ASSERT_NO_FATAL_FAILURE(saveWhatWaits());
    KvCDEntry* edited = entries.first();  // first in each order but the amounts'
    std::vector<Values> before;
    for (KvCDEntry* entry : entries) before.push_back(values(entry));
    auto* cell = dynamic_cast<KvTableBasisEntryCell*>(cellOf(c.column, edited));
    ASSERT_TRUE(cell);
    KvTextField* field = nullptr;
    if (auto* date = dynamic_cast<KvTableEntryDateCell*>(cell))
      field = date->dateTextField();
    else if (auto* amount = dynamic_cast<KvTableEntryAmountCell*>(cell))
      field = amount->textField();
    else if (auto* text = dynamic_cast<KvTableEntryTextCell*>(cell))
      field = text->textField();
    ASSERT_NO_FATAL_FAILURE(editCell(field));
    QTest::keyClicks(field->currentEditor(), c.moving);
    ASSERT_NO_FATAL_FAILURE(waitForTheSave());
    // The row is where it was, under its editor, and the editor still edits it.
    ASSERT_TRUE(field->currentEditor()) << focusName();
    EXPECT_EQ(cellOf(c.column, edited), cell);
    EXPECT_EQ(cell->transaction(), edited);
    QTest::keyClick(field->currentEditor(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field->currentEditor(), c.corrected);
    QTest::keyClick(field->currentEditor(), Qt::Key_Tab);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    for (QWidget* alert : kvtest::visibleAlertWindows()) alert->close();
    for (int at = 0; at < entries.size(); ++at) {
      SCOPED_TRACE(seeds[at].title);
      Values expected = before[size_t(at)];
      if (entries[at] == edited) expected[c.column] = c.stored;
      EXPECT_EQ(values(entries[at]), expected);
    }
    // The next case starts from the same values.
    for (int at = 0; at < entries.size(); ++at) {
      KvCDEntry* entry = entries[at];
      tm->changeDateToForTransaction(day(2026, 4, seeds[at].dayOfMonth), entry);
      tm->changeAmountToForTransaction(dec(seeds[at].amount), entry);
      entry->setTitle(QString::fromLatin1(seeds[at].title));
      tm->changeCheckNumberForTransaction(QString::fromLatin1(seeds[at].check), entry);
      tm->changeTransferTextForEntry(QString::fromLatin1(seeds[at].payee), entry);
    }
  }
  list->transactionListCtrl()->setSortModeAscending(0, true);
}
