// An amount the amount fields cannot read changes nothing and stays where it was typed: typed
// through the real window into the entry inspector of a new entry, a row's amount cell and a
// split row's amount cell, and left by Tab, Return or a click, the field keeps the text, marked,
// and the store keeps its amount; Escape in the field puts the stored amount back.

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

#include <gtest/gtest.h>

#include <memory>

#include "AppTestDatabase.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvButton.h"
#include "KvAmountEditorTextField.h"
#include "KvAmountEditorView.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvFunctionBarButton.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOpenDatabaseMainView.h"
#include "KvOsxDBWindow.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableView.h"
#include "KvTableEntryAmountCell.h"
#include "KvTextField.h"
#include "KvTextView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "AppWindowTestSupport.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

using kvtest::activate;
using kvtest::clickOn;
using kvtest::focusName;
using kvtest::holds;

const QString kPassword = QStringLiteral("Refused amounts 2026!");

kvp::Decimal dec(const char* text) { return kvp::Decimal::fromString(QString::fromLatin1(text)); }

// Whether the whole shown text of the field is marked as refused.
bool markedWhole(KvTextField* field) {
  const auto marks = field->cell().markedCharacters();
  return marks.size() == 1 && marks.first().start == 0 &&
         marks.first().length == field->text().size() &&
         marks.first().format.underlineStyle() == QTextCharFormat::WaveUnderline;
}

// A click where the user sees `view`: on the innermost widget under its middle.
// How a refused amount is left: each way the user leaves or commits a field.
enum class Leave { Tab, Return, Click };

const char* leaveName(Leave leave) {
  return leave == Leave::Tab ? "Tab" : leave == Leave::Return ? "Return" : "click";
}

struct RefusedInput {
  const char* typed;
  const char* locale;
};

// Text no amount field reads, under the locales where it is refused.
const RefusedInput kRefused[] = {
    {"61 75", "C"},    {"61 75", "de_DE"},    {"2+3)", "en_US"},
    {"2+3)", "fr_FR"}, {"1.234,56", "fr_FR"}, {"1.234,56", "de_CH"},
};

class AppRefusedAmountTest : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    // Every column, the amount among them, in cells of its own.
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        true, QStringLiteral("isTransactionMultiColumnMode"));
    savedLocale = KvCNumberFormatter::standardNumberFormatter()->locale();
    delegate = kvtest::launchApplication();
    QUrl url;
    db = kvtest::openNewProtectedDatabase(delegate->mainAppManager()->theDatabaseManager(),
                                          QStringLiteral("Refused"), kPassword, url);
    ASSERT_TRUE(db);
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(gui);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(tm);
    giro = accounts->addNewAccountToAccountList(nullptr);
    accounts->changeTitleForAccount(QStringLiteral("Giro"), giro);
    giro->setCurrency(QStringLiteral("EUR"));
    rent = tm->addNewTransactionWithDateAmountToAccount(
        QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC), dec("-700"), giro);
    ASSERT_TRUE(rent);
    rent->setTitle(QStringLiteral("Rent"));
    shop = tm->addNewTransactionWithDateAmountToAccount(
        QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC), dec("-30"), giro);
    ASSERT_TRUE(shop);
    shop->setTitle(QStringLiteral("Shop"));
    part = tm->addNewSplitToTransaction(shop);
    ASSERT_TRUE(part);
    tm->changeAmountToForSplit(dec("-20"), part);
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
  }
  void TearDown() override {
    KvCNumberFormatter::standardNumberFormatter()->setLocale(savedLocale);
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("isTransactionMultiColumnMode"));
  }

  KvTableEntryAmountCell* amountCellOf(KvCDBasisEntry* row) const {
    KvOsxTableView& inner = *list->tableView()->osxTableView();
    return dynamic_cast<KvTableEntryAmountCell*>(inner.viewAtColumnRow(
        inner.columnWithIdentifier(QStringLiteral("amount")), list->indexOfObject(row)));
  }

  // Leaves the field that holds the keys as `leave` says; a click goes to `elsewhere`.
  static void leave(Leave how, QWidget* elsewhere) {
    switch (how) {
      case Leave::Tab:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        break;
      case Leave::Return:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        break;
      case Leave::Click:
        clickOn(elsewhere);
        break;
    }
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }

  // Escape in the field, clicked into again where it left the keys: the stored amount returns.
  static void escapeIn(KvTextField* field) {
    // (A row's first click selects it; the second edits the cell.)
    activate(field);
    for (int click = 0; click < 2 && !field->isEditing(); ++click) clickOn(field);
    ASSERT_TRUE(kvtest::waitUntil([&] { return field->currentEditor() != nullptr; }));
    QTest::keyClick(field->currentEditor(), Qt::Key_Escape);
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCOpenDatabaseManager* db = nullptr;
  KvOpenDatabaseGuiCtrl* gui = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* giro = nullptr;
  KvCDEntry* rent = nullptr;
  KvCDEntry* shop = nullptr;
  KvCDSplitEntry* part = nullptr;
  QWidget* window = nullptr;
  KvTransactionListGuiCtrl* list = nullptr;
  QString savedLocale;
};

}  // namespace

// "+" under the list makes a new entry whose amount field takes the keys; a refused amount typed
// there and left by Tab, Return or a click stays, marked, and the new entry keeps 0.00.
TEST_F(AppRefusedAmountTest, TheNewEntrysInspectorKeepsARefusedAmountMarked) {
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  for (const RefusedInput& input : kRefused) {
    for (const Leave how : {Leave::Tab, Leave::Return, Leave::Click}) {
      SCOPED_TRACE(std::string(input.typed) + " in " + input.locale + ", " + leaveName(how));
      formatter->setLocale(QString::fromLatin1(input.locale));
      QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
      KvEntryInspectorGuiCtrl* inspector = list->inspector();
      ASSERT_TRUE(inspector);
      ASSERT_TRUE(kvtest::waitUntil([&] {
        const QList<KvCDEntry*>& shown = inspector->inspectedEntries();
        return shown.size() == 1 && shown.first() != rent && shown.first() != shop;
      }));
      KvCDEntry* added = inspector->inspectedEntries().first();
      KvAmountEditorView* amount = inspector->amountField();
      activate(amount);
      ASSERT_TRUE(kvtest::waitUntil([&] { return holds(amount); })) << focusName();
      QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(input.typed));
      leave(how, inspector->titleField());
      KvTextField* field = amount->amountTextField();
      EXPECT_EQ(added->amount(), kvp::Decimal::zero());
      EXPECT_EQ(field->text(), QString::fromUtf8(input.typed));
      EXPECT_TRUE(markedWhole(field));
      EXPECT_TRUE(amount->textIsRefused());
      // A title typed and committed next refreshes the inspector and the new row: the refused
      // text is still there.
      KvTextView* title = inspector->titleField();
      if (!holds(title)) clickOn(title);
      ASSERT_TRUE(kvtest::waitUntil([&] { return holds(title); })) << focusName();
      QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bakery"));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      ASSERT_TRUE(kvtest::waitUntil([&] { return added->title() == QLatin1String("Bakery"); }));
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      EXPECT_EQ(added->amount(), kvp::Decimal::zero());
      EXPECT_EQ(field->text(), QString::fromUtf8(input.typed));
      EXPECT_TRUE(markedWhole(field));
      escapeIn(field);
      EXPECT_EQ(field->text(), formatter->stringFromNumber(kvp::Decimal::zero()));
      EXPECT_TRUE(field->cell().markedCharacters().isEmpty());
      EXPECT_FALSE(amount->textIsRefused());
      EXPECT_EQ(added->amount(), kvp::Decimal::zero());
    }
  }
}

// A row's amount cell and a split row's amount cell: a refused amount typed there and left by
// Tab, Return or a click stays, marked, and the entry and the split keep their amounts.
TEST_F(AppRefusedAmountTest, AmountCellsOfEntriesAndSplitsKeepARefusedAmountMarked) {
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  struct Row {
    const char* name;
    KvCDBasisEntry* item;
  };
  const Row rows[] = {{"entry row", rent}, {"split row", part}};
  for (const Row& row : rows) {
    for (const RefusedInput& input : kRefused) {
      for (const Leave how : {Leave::Tab, Leave::Return, Leave::Click}) {
        SCOPED_TRACE(std::string(row.name) + ": " + input.typed + " in " + input.locale + ", " +
                     leaveName(how));
        formatter->setLocale(QString::fromLatin1(input.locale));
        const kvp::Decimal stored = row.item->amount();
        KvTableEntryAmountCell* cell = amountCellOf(row.item);
        ASSERT_TRUE(cell);
        const QString shown = cell->textField()->text();
        activate(cell);
        clickOn(cell->textField());
        if (!cell->textField()->isEditing()) clickOn(cell->textField());
        ASSERT_TRUE(kvtest::waitUntil([&] { return cell->textField()->currentEditor(); }))
            << focusName();
        QTest::keyClick(cell->textField()->currentEditor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(cell->textField()->currentEditor(), QString::fromUtf8(input.typed));
        leave(how, amountCellOf(rent == row.item ? static_cast<KvCDBasisEntry*>(shop) : rent));
        cell = amountCellOf(row.item);
        ASSERT_TRUE(cell);
        KvTextField* field = cell->textField();
        EXPECT_EQ(row.item->amount(), stored);
        EXPECT_EQ(field->text(), QString::fromUtf8(input.typed));
        EXPECT_TRUE(markedWhole(field));
        ASSERT_NO_FATAL_FAILURE(escapeIn(field));
        EXPECT_EQ(field->text(), shown);
        EXPECT_TRUE(field->cell().markedCharacters().isEmpty());
        EXPECT_EQ(row.item->amount(), stored);
        leave(Leave::Tab, nullptr);
      }
    }
  }
}

namespace {

qsizetype entryCount(KvCDAccount* account) {
  qsizetype count = 0;
  for (KvCDDayBalance* day : account->day_balances()) count += day->entries().size();
  return count;
}

// Each way the user leaves an entry whose amount was refused.
enum class Away { ReturnThenNew, ClickAnotherRow, ClickAnotherRowFromTheCell, OtherSection, Close };

const char* awayName(Away away) {
  switch (away) {
    case Away::ReturnThenNew:
      return "Return, then +";
    case Away::ClickAnotherRow:
      return "a click on another row";
    case Away::ClickAnotherRowFromTheCell:
      return "a click on another row from the row's amount cell";
    case Away::OtherSection:
      return "another section";
    case Away::Close:
      return "closing the window";
  }
  return "";
}

}  // namespace

// Leaving an entry whose amount was refused keeps the user on the field: "+" adds no entry,
// another row is not chosen, the section stays, the window stays open. The field holds the keys
// with the typed text, marked, says why, and the entry keeps its stored amount; Escape then
// brings the stored amount back and the way is free again.
TEST_F(AppRefusedAmountTest, LeavingARefusedAmountKeepsTheUserOnIt) {
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  const RefusedInput inputs[] = {{"61 75", "C"}, {"1.234,56", "de_CH"}, {"2+3)", "de_DE"}};
  const Away ways[] = {Away::ReturnThenNew, Away::ClickAnotherRow, Away::ClickAnotherRowFromTheCell,
                       Away::OtherSection, Away::Close};
  KvOpenDatabaseMainView* mainView = nullptr;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (!mainView) mainView = dynamic_cast<KvOpenDatabaseMainView*>(child);
  ASSERT_TRUE(mainView && !mainView->sectionButtons().isEmpty());
  for (const RefusedInput& input : inputs) {
    for (const Away away : ways) {
      SCOPED_TRACE(std::string(input.typed) + " in " + input.locale + ", " + awayName(away));
      formatter->setLocale(QString::fromLatin1(input.locale));
      KvEntryInspectorGuiCtrl* inspector = list->inspector();
      ASSERT_TRUE(inspector);
      KvCDBasisEntry* item = rent;
      QPointer<KvTextField> field;
      if (away == Away::ReturnThenNew) {
        // A new entry: its amount typed, then a title and Return.
        QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
        ASSERT_TRUE(kvtest::waitUntil([&] {
          const QList<KvCDEntry*>& shown = inspector->inspectedEntries();
          return shown.size() == 1 && shown.first() != rent && shown.first() != shop;
        }));
        item = inspector->inspectedEntries().first();
      } else {
        gui->showEntryInTransactionGui(rent);
        ASSERT_TRUE(kvtest::waitUntil([&] {
          const QList<KvCDEntry*>& shown = inspector->inspectedEntries();
          return shown.size() == 1 && shown.first() == rent;
        }));
      }
      const kvp::Decimal stored = item->amount();
      const qsizetype entriesBefore = entryCount(giro);
      if (away == Away::ClickAnotherRowFromTheCell) {
        KvTableEntryAmountCell* cell = amountCellOf(rent);
        ASSERT_TRUE(cell);
        field = cell->textField();
        activate(cell);
        for (int click = 0; click < 2 && !field->isEditing(); ++click) clickOn(field);
        ASSERT_TRUE(kvtest::waitUntil([&] { return field->currentEditor() != nullptr; }));
        QTest::keyClick(field->currentEditor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(field->currentEditor(), QString::fromUtf8(input.typed));
      } else {
        KvAmountEditorView* amount = inspector->amountField();
        field = amount->amountTextField();
        activate(amount);
        if (!holds(amount)) amount->becomeFirstResponder();
        ASSERT_TRUE(kvtest::waitUntil([&] { return holds(amount); })) << focusName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(input.typed));
      }
      QToolTip::hideText();
      switch (away) {
        case Away::ReturnThenNew: {
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
          KvTextView* title = inspector->titleField();
          if (!holds(title)) clickOn(title);
          ASSERT_TRUE(kvtest::waitUntil([&] { return holds(title); })) << focusName();
          QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bakery"));
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
          for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
          QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
          break;
        }
        case Away::ClickAnotherRow:
        case Away::ClickAnotherRowFromTheCell: {
          KvTableEntryAmountCell* other = amountCellOf(shop);
          ASSERT_TRUE(other);
          clickOn(other);
          break;
        }
        case Away::OtherSection:
          QTest::mouseClick(mainView->sectionButtons().first(), Qt::LeftButton);
          break;
        case Away::Close:
          window->close();
          break;
      }
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      ASSERT_TRUE(window->isVisible());
      ASSERT_TRUE(field);
      EXPECT_EQ(gui->currentSection(), KvOpenDatabaseGuiCtrl::Section::Finances);
      EXPECT_EQ(entryCount(giro), entriesBefore);
      ASSERT_EQ(inspector->inspectedEntries().size(), 1);
      EXPECT_EQ(inspector->inspectedEntries().first(), item);
      EXPECT_EQ(item->amount(), stored);
      EXPECT_TRUE(holds(field)) << focusName();
      EXPECT_EQ(field->text(), QString::fromUtf8(input.typed));
      EXPECT_TRUE(markedWhole(field));
      EXPECT_TRUE(field->textIsRefused());
      EXPECT_EQ(QToolTip::text(), KvTextField::refusedTextReason());
      // Escape: the stored amount, and the way is free.
      ASSERT_TRUE(field->currentEditor());
      QTest::keyClick(field->currentEditor(), Qt::Key_Escape);
      EXPECT_FALSE(field->textIsRefused());
      EXPECT_EQ(item->amount(), stored);
      QTest::keyClick(field->currentEditor() ? static_cast<QWidget*>(field->currentEditor())
                                             : QApplication::focusWidget(),
                      Qt::Key_Tab);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
  }
}
