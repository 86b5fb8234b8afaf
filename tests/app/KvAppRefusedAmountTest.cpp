// An amount the amount fields cannot read changes nothing and stays where it was typed: typed
// through the real window into the entry inspector of a new entry, a row's amount cell and a
// split row's amount cell, and left by Tab, Return or a click, the field keeps the text, marked,
// and the store keeps its amount; Escape in the field puts the stored amount back. Dates are read
// by one reader in the list's cells and the inspector, and a date that cannot be read is held the
// same way. A quit over such text asks first; its discard stores no entry that text alone filled.

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolTip>

#include <gtest/gtest.h>

#include <chrono>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "AppTestDatabase.h"
#include "KvAccountSettings.h"
#include "KvAccountSettingsMainView.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvButton.h"
#include "KvAmountEditorTextField.h"
#include "KvAmountEditorView.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDateFormatter.h"
#include "KvDateTextView.h"
#include "KvHelper.h"
#include "KvCNumberFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvFunctionBarButton.h"
#include "KvGeneralSettingsPaneCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOpenDatabaseMainView.h"
#include "KvOsxDBWindow.h"
#include "KvOsxFieldEditor.h"
#include "KvOsxTableView.h"
#include "KvSegmentedControl.h"
#include "KvSettingsContentHeaderBarView.h"
#include "KvTableEntryAmountCell.h"
#include "KvTableEntryDateCell.h"
#include "KvTextField.h"
#include "KvTextView.h"
#include "KvTimePeriodContentBarCtrl.h"
#include "KvTransactionFilterBarView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "AppWindowTestSupport.h"
#include "BankingTestSupport.h"
#include "TestEnvironment.h"
#include "Localization.h"
#include "UserDefaults.h"
#include "FetchRequest.h"
#include "ManagedObjectContext.h"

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

// The button of the alert window on screen titled `title`, or null.
KvButton* alertButton(const QString& title) {
  for (QWidget* alert : kvtest::visibleAlertWindows())
    for (QWidget* child : alert->findChildren<QWidget*>())
      if (auto* button = dynamic_cast<KvButton*>(child); button && button->text() == title)
        return button;
  return nullptr;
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
  QUrl url;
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

// In a rupiah account "Rp" is the rupiah: typed into a new entry's inspector and left by Tab,
// "Rp 50000" stores 50000 with the sign the field gives a new entry, never 500; typed into a
// row's amount cell, "Rp 1.250" under de_DE stores 1250. A Swiss "Fr." there names another
// currency: refused, marked, nothing stored.
TEST_F(AppRefusedAmountTest, InARupiahAccountRpIsRupiah) {
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  formatter->setLocale(QStringLiteral("en_US"));
  giro->setCurrency(QStringLiteral("IDR"));
  gui->showEntryInTransactionGui(rent);
  QCoreApplication::processEvents();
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
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Rp 50000"));
  leave(Leave::Tab, inspector->titleField());
  EXPECT_FALSE(amount->textIsRefused());
  EXPECT_EQ(added->amount(), kvp::Decimal(-50000));
  if (const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR"); !folder.isEmpty())
    window->grab().save(folder + QStringLiteral("/rupiah-inspector.png"));

  formatter->setLocale(QStringLiteral("de_DE"));
  for (const char* typed : {"Rp 1.250", "Fr. 12"}) {
    SCOPED_TRACE(typed);
    KvTableEntryAmountCell* cell = amountCellOf(rent);
    ASSERT_TRUE(cell);
    activate(cell->textField());
    for (int click = 0; click < 2 && !cell->textField()->isEditing(); ++click)
      clickOn(cell->textField());
    ASSERT_TRUE(kvtest::waitUntil([&] { return cell->textField()->currentEditor() != nullptr; }));
    cell->textField()->currentEditor()->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(typed));
    leave(Leave::Tab, inspector->titleField());
    EXPECT_EQ(rent->amount().abs(), kvp::Decimal(1250));
    if (std::string_view(typed) == "Fr. 12") {
      EXPECT_TRUE(markedWhole(cell->textField()));
      escapeIn(cell->textField());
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
        case Away::Close: {
          // The close button asks as a quit does; "Correct It" puts the user back on the field.
          window->close();
          ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }))
              << "no question";
          ASSERT_TRUE(alertButton(kvp::tr("_CLOSE_REFUSED_INPUT_DISCARD")));
          KvButton* correct = alertButton(kvp::tr("_QUIT_REFUSED_INPUT_CORRECT"));
          ASSERT_TRUE(correct);
          QTest::mouseClick(correct, Qt::LeftButton);
          ASSERT_TRUE(kvtest::waitUntil([] { return kvtest::visibleAlertWindows().isEmpty(); }));
          // The window comes forward again as the question closes (the offscreen platform leaves
          // that to the test, and the reason shown meanwhile goes as its window comes back).
          activate(window);
          ASSERT_TRUE(kvtest::waitUntil([&] { return field && holds(field); })) << focusName();
          break;
        }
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
      if (away != Away::Close) EXPECT_EQ(QToolTip::text(), KvTextField::refusedTextReason());
      // Escape: the stored amount, and the way is free.
      ASSERT_TRUE(field->currentEditor());
      QTest::keyClick(field->currentEditor(), Qt::Key_Escape);
      EXPECT_FALSE(field->textIsRefused());
      EXPECT_EQ(item->amount(), stored);
      // The reason goes with the mark (Qt lets a tip stand for ten seconds).
      EXPECT_TRUE(kvtest::waitUntil([] { return !QToolTip::isVisible(); }));
      QTest::keyClick(field->currentEditor() ? static_cast<QWidget*>(field->currentEditor())
                                             : QApplication::focusWidget(),
                      Qt::Key_Tab);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
  }
}

// Escape over an amount refused in a new entry shows its stored amount again, and the entry goes
// when that amount was all it held: left by Tab and escaped in the field clicked into again, or
// escaped while still being typed. A new entry with a title typed first stays, with its amount.
TEST_F(AppRefusedAmountTest, EscapeOverARefusedAmountDropsANewEntryItAloneFilled) {
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  const struct {
    const char* typed;
    const char* locale;
    bool tab;           // left by Tab, else still being typed
    const char* title;  // typed first, or none
  } cases[] = {
      {"61 75", "C", true, ""},
      {"61 75", "en_US", false, ""},
      {"1.234,56", "de_CH", true, ""},
      {"61 75", "de_DE", true, "Bakery"},
  };
  KvEntryInspectorGuiCtrl* inspector = list->inspector();
  ASSERT_TRUE(inspector);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in " + c.locale + (c.tab ? ", Tab" : ", typing") +
                 (*c.title ? ", with a title" : ""));
    formatter->setLocale(QString::fromLatin1(c.locale));
    const qsizetype before = entryCount(giro);
    QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] {
      const QList<KvCDEntry*>& shown = inspector->inspectedEntries();
      return shown.size() == 1 && shown.first() != rent && shown.first() != shop &&
             entryCount(giro) == before + 1;
    }));
    KvCDEntry* added = inspector->inspectedEntries().first();
    if (*c.title) {
      KvTextView* title = inspector->titleField();
      activate(title);
      if (!holds(title)) clickOn(title);
      ASSERT_TRUE(kvtest::waitUntil([&] { return holds(title); })) << focusName();
      QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(c.title));
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }
    KvAmountEditorView* amount = inspector->amountField();
    QPointer<KvTextField> field = amount->amountTextField();
    activate(amount);
    if (!holds(amount)) amount->becomeFirstResponder();
    ASSERT_TRUE(kvtest::waitUntil([&] { return holds(amount); })) << focusName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(c.typed));
    if (c.tab) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      ASSERT_TRUE(field && field->textIsRefused());
      ASSERT_NO_FATAL_FAILURE(escapeIn(field));
    } else {
      ASSERT_TRUE(field && field->currentEditor());
      QTest::keyClick(field->currentEditor(), Qt::Key_Escape);
    }
    ASSERT_TRUE(field);
    EXPECT_FALSE(field->holdsRefusedText());
    if (*c.title) {
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
      EXPECT_EQ(entryCount(giro), before + 1);
      ASSERT_TRUE(added && !added->isDeleted());
      EXPECT_EQ(added->title(), QString::fromLatin1(c.title));
      EXPECT_EQ(added->amount(), kvp::Decimal::zero());
    } else {
      EXPECT_TRUE(kvtest::waitUntil([&] { return entryCount(giro) == before; }))
          << "the new entry the escaped amount alone filled stayed";
    }
    if (field && field->currentEditor()) QTest::keyClick(field->currentEditor(), Qt::Key_Tab);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
}

namespace {

// Types `text` into `widget` key by key, also characters no key of QTest's table names ("–").
void typeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    if (c.unicode() < 0x80)
      QTest::keyClick(widget, c.toLatin1());
    else
      QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
  }
}

}  // namespace

// Account Settings, the opening balance: text it cannot read, left by Tab, stays marked; closing
// the settings (their close button) or going to another segment keeps the user on it with the
// reason beside it, the stored balance unchanged; Escape brings the stored balance back and the
// settings close.
TEST_F(AppRefusedAmountTest, AccountSettingsKeepTheUserOnARefusedOpeningBalance) {
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
  ASSERT_TRUE(section);
  const RefusedInput inputs[] = {{"61 75", "C"}, {"61 75", "de_DE"}, {"1.234,56", "de_CH"}};
  enum class Way { Close, Segment };
  for (const RefusedInput& input : inputs) {
    for (const Way way : {Way::Close, Way::Segment}) {
      SCOPED_TRACE(std::string(input.typed) + " in " + input.locale +
                   (way == Way::Close ? ", Close" : ", another segment"));
      formatter->setLocale(QString::fromLatin1(input.locale));
      section->selectElement(giro);
      if (!section->elementSettingsShown()) section->openCloseAccSettings(nullptr);
      auto* settings = dynamic_cast<KvAccountSettings*>(section->currentContentCtrl());
      ASSERT_TRUE(settings);
      auto* general = dynamic_cast<KvGeneralSettingsPaneCtrl*>(settings->currentPane());
      ASSERT_TRUE(general && general->startBalanceField());
      QPointer<KvTextField> field = general->startBalanceField();
      const kvp::Decimal stored = giro->start_amount();
      const QString shown = field->text();
      activate(field);
      if (!field->isEditing()) clickOn(field);
      ASSERT_TRUE(kvtest::waitUntil([&] { return field->currentEditor() != nullptr; }))
          << focusName();
      QTest::keyClick(field->currentEditor(), Qt::Key_A, Qt::ControlModifier);
      QTest::keyClicks(field->currentEditor(), QString::fromUtf8(input.typed));
      QTest::keyClick(field->currentEditor(), Qt::Key_Tab);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      EXPECT_TRUE(markedWhole(field));
      QToolTip::hideText();
      if (way == Way::Close) {
        auto* bar = dynamic_cast<KvSettingsContentHeaderBarView*>(section->currentContentBarView());
        ASSERT_TRUE(bar && bar->closeButton());
        QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
      } else {
        KvSegmentedControl* segments = settings->mainView()->settingsSectionControl();
        ASSERT_TRUE(segments && segments->buttonAtIndex(1));
        QTest::mouseClick(segments->buttonAtIndex(1), Qt::LeftButton);
      }
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      ASSERT_TRUE(section->elementSettingsShown()) << "the settings closed over it";
      ASSERT_EQ(section->currentContentCtrl(), settings);
      EXPECT_EQ(settings->currentSegment(), KvAccountSettings::Segment::General);
      ASSERT_TRUE(field) << "the pane went";
      EXPECT_TRUE(holds(field)) << focusName();
      EXPECT_EQ(field->text(), QString::fromUtf8(input.typed));
      EXPECT_TRUE(markedWhole(field));
      EXPECT_EQ(QToolTip::text(), KvTextField::refusedTextReason());
      EXPECT_EQ(giro->start_amount(), stored);
      // Escape: the stored balance, and the settings close.
      ASSERT_TRUE(field->currentEditor());
      QTest::keyClick(field->currentEditor(), Qt::Key_Escape);
      EXPECT_EQ(field->text(), shown);
      EXPECT_FALSE(field->textIsRefused());
      auto* bar = dynamic_cast<KvSettingsContentHeaderBarView*>(section->currentContentBarView());
      ASSERT_TRUE(bar && bar->closeButton());
      QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      EXPECT_FALSE(section->elementSettingsShown());
      EXPECT_EQ(giro->start_amount(), stored);
    }
  }
}

// A quit the user asks for (Ctrl+Q, the Quit command) while the amount of a new entry holds text
// the field cannot read, left by Tab or still being typed: a question comes first and nothing
// quits. "Correct It" puts the user back on the field, the text kept and marked, with the
// reason; the entry keeps its amount. "Discard and Quit" shows the stored amount again and
// quits.
TEST_F(AppRefusedAmountTest, AQuitTheUserAsksForOverARefusedAmountAsksFirst) {
  KvCNumberFormatter* formatter = KvCNumberFormatter::standardNumberFormatter();
  bool quit = false;
  QObject scope;
  QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, &scope, [&] { quit = true; });
  enum class Quit { Keys, Command };
  const struct {
    const char* typed;
    const char* locale;
    bool tab;  // left by Tab, else still being typed
    Quit how;
  } cases[] = {
      {"61 75", "C", true, Quit::Keys},
      {"61 75", "de_DE", false, Quit::Keys},
      {"12.–", "de_CH", true, Quit::Keys},
      {"2+3)", "en_US", true, Quit::Command},
  };
  const auto askToQuit = [&](Quit how) {
    if (how == Quit::Keys)
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Q,
                      Qt::ControlModifier);
    else
      delegate->performCommand(QStringLiteral("terminate:"), nullptr);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  };
  KvEntryInspectorGuiCtrl* inspector = list->inspector();
  ASSERT_TRUE(inspector);
  QPointer<KvTextField> field;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in " + c.locale + (c.tab ? ", Tab" : ", typing") +
                 (c.how == Quit::Keys ? ", Ctrl+Q" : ", the Quit command"));
    formatter->setLocale(QString::fromLatin1(c.locale));
    QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] {
      const QList<KvCDEntry*>& shown = inspector->inspectedEntries();
      return shown.size() == 1 && shown.first() != rent && shown.first() != shop;
    }));
    KvCDEntry* added = inspector->inspectedEntries().first();
    KvAmountEditorView* amount = inspector->amountField();
    field = amount->amountTextField();
    activate(amount);
    ASSERT_TRUE(kvtest::waitUntil([&] { return holds(amount); })) << focusName();
    typeText(QApplication::focusWidget(), QString::fromUtf8(c.typed));
    if (c.tab) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    QToolTip::hideText();
    askToQuit(c.how);
    ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }))
        << "no question";
    EXPECT_FALSE(quit);
    KvButton* correct = alertButton(kvp::tr("_QUIT_REFUSED_INPUT_CORRECT"));
    ASSERT_TRUE(correct && alertButton(kvp::tr("_QUIT_REFUSED_INPUT_DISCARD")));
    QTest::mouseClick(correct, Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([] { return kvtest::visibleAlertWindows().isEmpty(); }));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(quit);
    ASSERT_TRUE(field);
    EXPECT_TRUE(kvtest::waitUntil([&] { return holds(field); })) << focusName();
    EXPECT_EQ(field->text(), QString::fromUtf8(c.typed));
    EXPECT_TRUE(markedWhole(field));
    EXPECT_EQ(QToolTip::text(), KvTextField::refusedTextReason());
    EXPECT_EQ(added->amount(), kvp::Decimal::zero());
    if (&c != &cases[std::size(cases) - 1]) {
      ASSERT_TRUE(field->currentEditor());
      QTest::keyClick(field->currentEditor(), Qt::Key_Escape);
      QTest::keyClick(field->currentEditor(), Qt::Key_Tab);
      continue;
    }
    // The last one is discarded: the stored amount shows again and the program quits.
    askToQuit(c.how);
    ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }));
    KvButton* discard = alertButton(kvp::tr("_QUIT_REFUSED_INPUT_DISCARD"));
    ASSERT_TRUE(discard);
    QTest::mouseClick(discard, Qt::LeftButton);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), formatter->stringFromNumber(kvp::Decimal::zero()));
    EXPECT_FALSE(field->holdsRefusedText());
    EXPECT_TRUE(kvtest::waitUntil([&] { return quit; })) << "no quit after the answer";
  }
}

// A quit the system asks for (SIGTERM at a logout) asks nothing: it quits, the amount the field
// could not read is not stored.
TEST_F(AppRefusedAmountTest, AQuitTheSystemAsksForOverARefusedAmountAsksNothing) {
  bool quit = false;
  QObject scope;
  QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, &scope, [&] { quit = true; });
  QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
  KvEntryInspectorGuiCtrl* inspector = list->inspector();
  ASSERT_TRUE(inspector);
  KvAmountEditorView* amount = inspector->amountField();
  activate(amount);
  ASSERT_TRUE(kvtest::waitUntil([&] { return holds(amount); })) << focusName();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("61 75"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  delegate->terminateForSystem();
  EXPECT_TRUE(kvtest::waitUntil([&] { return quit; }));
  EXPECT_TRUE(kvtest::visibleAlertWindows().isEmpty());
}

// ---- Dates: one reader for the list's date cells and the inspector's date field ---------------

namespace {

// Where a date is typed.
enum class DateField { Cell, Inspector };

const char* dateFieldName(DateField where) {
  return where == DateField::Cell ? "the list's date cell" : "the inspector's date field";
}

// The day `date` shows in the standard date format: the day the user sees, whatever its hour.
QString shownDay(const QDateTime& date) {
  return KvCDateFormatter::standardDateFormatter()->stringFromDate(date);
}

// Today for these cases: 15 December 2026, so a date without its year lies in 2026.
QDateTime dateDay(int y, int m, int d) {
  return KvHelper::helper()->getDateForDayMonthYear(d, m, y);
}

class AppTypedDateTest : public AppRefusedAmountTest {
 protected:
  void SetUp() override {
    KvHelper::setCurrentDateProviderForTesting([] { return dateDay(2026, 12, 15); });
    savedDateLocale = KvCDateFormatter::standardDateFormatter()->locale();
    // The keys stay in the window: the month calendar does not drop down under the field.
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        false, KvDateTextView::showDatePickerAutomaticallyKey());
    AppRefusedAmountTest::SetUp();
  }
  void TearDown() override {
    AppRefusedAmountTest::TearDown();
    KvCDateFormatter::standardDateFormatter()->setLocale(savedDateLocale);
    KvHelper::setCurrentDateProviderForTesting(nullptr);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvDateTextView::showDatePickerAutomaticallyKey());
  }

  KvTableEntryDateCell* dateCellOf(KvCDBasisEntry* row) const {
    KvOsxTableView& inner = *list->tableView()->osxTableView();
    return dynamic_cast<KvTableEntryDateCell*>(inner.viewAtColumnRow(
        inner.columnWithIdentifier(QStringLiteral("date")), list->indexOfObject(row)));
  }

  // The field where `entry`'s date is typed, editing with its whole text selected; an edit
  // still running elsewhere (the cell Tab went to) ends first.
  KvTextField* startDateEdit(DateField where, KvCDEntry* entry) {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvTextField* field = nullptr;
    if (where == DateField::Cell) {
      kvtest::waitUntil([&] { return dateCellOf(entry) && dateCellOf(entry)->dateTextField(); });
      KvTableEntryDateCell* cell = dateCellOf(entry);
      if (!cell || !cell->dateTextField()) return nullptr;
      field = cell->dateTextField();
      activate(cell);
      for (int click = 0; click < 2 && !field->isEditing(); ++click) clickOn(field);
    } else {
      gui->showEntryInTransactionGui(entry);
      KvEntryInspectorGuiCtrl* inspector = list->inspector();
      if (!inspector || !kvtest::waitUntil([&] {
            return inspector->inspectedEntries() == QList<KvCDEntry*>{entry};
          }))
        return nullptr;
      field = inspector->dateField()->dateField();
      activate(field);
      if (!field->isEditing()) clickOn(field);
    }
    if (!kvtest::waitUntil([&] { return field->currentEditor() != nullptr; })) return nullptr;
    QTest::keyClick(field->currentEditor(), Qt::Key_A, Qt::ControlModifier);
    return field;
  }

  QString savedDateLocale;
};

}  // namespace

// A date typed short — without its year, in the locale's own order — into a row's date cell or
// into the inspector, left by Return or Tab, is read the same way in both and stored; the field
// then shows the date in full.
TEST_F(AppTypedDateTest, AShortDateIsReadTheSameInTheListAndTheInspector) {
  const struct {
    const char* locale;
    const char* typed;
    int month, day;
  } cases[] = {
      {"en_US", "12/1", 12, 1},   {"en_US", "12/6", 12, 6},    {"en_US", "12/11", 12, 11},
      {"C", "12/1", 12, 1},       {"C", "12/11", 12, 11},      {"de_DE", "1.12.", 12, 1},
      {"de_DE", "6.12", 12, 6},   {"de_DE", "11.12.", 12, 11}, {"de_CH", "1.12.", 12, 1},
      {"de_CH", "11.12", 12, 11}, {"en_US", " 3/4 ", 3, 4},
  };
  const QDateTime stored = rent->date();
  for (const DateField where : {DateField::Cell, DateField::Inspector}) {
    for (const auto& c : cases) {
      for (const Leave how : {Leave::Return, Leave::Tab}) {
        SCOPED_TRACE(std::string(c.typed) + " in " + c.locale + ", " + dateFieldName(where) + ", " +
                     leaveName(how));
        KvCDateFormatter::standardDateFormatter()->setLocale(QString::fromLatin1(c.locale));
        ASSERT_TRUE(tm->changeDateToForTransaction(stored, rent));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        KvTextField* field = startDateEdit(where, rent);
        ASSERT_TRUE(field) << focusName();
        QTest::keyClicks(field->currentEditor(), QString::fromLatin1(c.typed));
        leave(how, nullptr);
        const QDateTime expected = dateDay(2026, c.month, c.day);
        EXPECT_EQ(shownDay(rent->date()), shownDay(expected));
        EXPECT_FALSE(field->textIsRefused());
        EXPECT_TRUE(field->cell().markedCharacters().isEmpty());
      }
    }
  }
  // The manager that stores a typed date reads it with the same reader.
  KvCDateFormatter::standardDateFormatter()->setLocale(QStringLiteral("de_DE"));
  ASSERT_TRUE(tm->changeDateToStringValueForTransaction(QStringLiteral("2.12."), rent));
  EXPECT_EQ(shownDay(rent->date()), shownDay(dateDay(2026, 12, 2)));
}

// Text that holds no date, left by Return, Tab or a click on another row, is neither stored nor
// put back silently: it stays as typed, marked, and leaving the entry keeps the user on it with
// the reason beside it. Escape brings the stored date back; the mark and the reason go.
TEST_F(AppTypedDateTest, AnUnreadableDateIsHeldWithItsReasonUntilEscape) {
  const struct {
    const char* locale;
    const char* typed;
  } cases[] = {{"en_US", "12/45"}, {"de_DE", "32.1."}, {"de_CH", "tomorrow"}, {"C", "13/1"}};
  for (const DateField where : {DateField::Cell, DateField::Inspector}) {
    for (const auto& c : cases) {
      for (const Leave how : {Leave::Return, Leave::Tab, Leave::Click}) {
        SCOPED_TRACE(std::string(c.typed) + " in " + c.locale + ", " + dateFieldName(where) + ", " +
                     leaveName(how));
        KvCDateFormatter::standardDateFormatter()->setLocale(QString::fromLatin1(c.locale));
        gui->showEntryInTransactionGui(rent);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const QDateTime stored = rent->date();
        QPointer<KvTextField> field = startDateEdit(where, rent);
        ASSERT_TRUE(field) << focusName();
        const QString shown = field->text();
        const QString typed = QString::fromUtf8(c.typed);
        QTest::keyClicks(field->currentEditor(), typed);
        QToolTip::hideText();
        leave(how, amountCellOf(shop));
        ASSERT_TRUE(field);
        EXPECT_EQ(rent->date(), stored);
        EXPECT_EQ(field->text(), typed);
        EXPECT_TRUE(markedWhole(field));
        EXPECT_TRUE(field->textIsRefused());
        // Another row is not chosen over it: the field takes the keys back and says why.
        clickOn(amountCellOf(shop));
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        ASSERT_TRUE(field);
        ASSERT_EQ(list->inspector()->inspectedEntries(), QList<KvCDEntry*>{rent});
        EXPECT_TRUE(holds(field)) << focusName();
        EXPECT_EQ(field->text(), typed);
        // The reason stands once the click is over (Qt hides a tip on a button's release).
        const QString reason = KvTextField::refusedTextReason(KvTextField::TextKind::Date);
        EXPECT_TRUE(
            kvtest::waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == reason; }));
        EXPECT_EQ(rent->date(), stored);
        // Escape: the stored date, and the mark and its reason go.
        ASSERT_TRUE(field->currentEditor());
        QTest::keyClick(field->currentEditor(), Qt::Key_Escape);
        EXPECT_EQ(field->text(), shown);
        EXPECT_FALSE(field->textIsRefused());
        EXPECT_TRUE(field->cell().markedCharacters().isEmpty());
        // (Qt lets a tip stand for ten seconds; hiding it takes a moment.)
        EXPECT_TRUE(kvtest::waitUntil([] { return !QToolTip::isVisible(); }));
        EXPECT_EQ(rent->date(), stored);
        if (field->currentEditor()) QTest::keyClick(field->currentEditor(), Qt::Key_Tab);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      }
    }
  }
}

// A quit over an unreadable date asks as it does over an amount, in the words of a date.
TEST_F(AppTypedDateTest, AQuitOverAnUnreadableDateAsksFirst) {
  bool quit = false;
  QObject scope;
  QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, &scope, [&] { quit = true; });
  KvCDateFormatter::standardDateFormatter()->setLocale(QStringLiteral("en_US"));
  const QDateTime stored = rent->date();
  QPointer<KvTextField> field = startDateEdit(DateField::Cell, rent);
  ASSERT_TRUE(field && field->currentEditor());
  QTest::keyClicks(field->currentEditor(), QStringLiteral("12/45"));
  QTest::keyClick(field->currentEditor(), Qt::Key_Tab);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(field && field->textIsRefused());
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Q,
                  Qt::ControlModifier);
  ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }));
  EXPECT_FALSE(quit);
  EXPECT_EQ(rent->date(), stored);
  EXPECT_FALSE(visibleWindowsShowing(kvp::tr("_QUIT_REFUSED_DATE_TITLE")).isEmpty());
  EXPECT_TRUE(visibleWindowsShowing(kvp::tr("_QUIT_REFUSED_INPUT_TITLE")).isEmpty());
  KvButton* discard = alertButton(kvp::tr("_QUIT_REFUSED_INPUT_DISCARD"));
  ASSERT_TRUE(discard);
  QTest::mouseClick(discard, Qt::LeftButton);
  EXPECT_TRUE(kvtest::waitUntil([&] { return quit; }));
}

// A date typed into a row's date cell and stored by Return moves the row while the edit goes on;
// text that holds no date typed next and left by Tab is held as it is without the Return: in the
// cell of the same entry, marked, and another row is not chosen over it; Escape brings the date
// the Return stored back.
TEST_F(AppTypedDateTest, AnUnreadableDateAfterAReturnIsHeldAsWithoutIt) {
  const struct {
    const char* locale;
    const char* typed;
  } cases[] = {{"en_US", "Zed"}, {"de_DE", "31.2."}, {"C", "Zed"}, {"en_US", "31.2."}};
  const QDateTime stored = rent->date();
  const QDateTime moved = dateDay(2026, 3, 5);  // after Shop, in the same quarter
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.typed) + " in " + c.locale);
    KvCDateFormatter::standardDateFormatter()->setLocale(QString::fromLatin1(c.locale));
    ASSERT_TRUE(tm->changeDateToForTransaction(stored, rent));
    gui->showEntryInTransactionGui(rent);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    KvTextField* first = startDateEdit(DateField::Cell, rent);
    ASSERT_TRUE(first) << focusName();
    QTest::keyClicks(first->currentEditor(), shownDay(moved));
    QTest::keyClick(first->currentEditor(), Qt::Key_Return);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_EQ(shownDay(rent->date()), shownDay(moved));
    ASSERT_TRUE(QApplication::focusWidget());
    const QString typed = QString::fromUtf8(c.typed);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), typed);
    QToolTip::hideText();
    leave(Leave::Tab, nullptr);
    EXPECT_EQ(shownDay(rent->date()), shownDay(moved));
    KvTableEntryDateCell* cell = dateCellOf(rent);
    ASSERT_TRUE(cell && cell->dateTextField());
    QPointer<KvTextField> field = cell->dateTextField();
    EXPECT_EQ(field->text(), typed);
    EXPECT_TRUE(markedWhole(field));
    EXPECT_TRUE(field->textIsRefused());
    // Another row is not chosen over it: the field takes the keys back and says why.
    clickOn(amountCellOf(shop));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(field);
    EXPECT_EQ(list->inspector()->inspectedEntries(), QList<KvCDEntry*>{rent});
    EXPECT_TRUE(holds(field)) << focusName();
    const QString reason = KvTextField::refusedTextReason(KvTextField::TextKind::Date);
    EXPECT_TRUE(
        kvtest::waitUntil([&] { return QToolTip::isVisible() && QToolTip::text() == reason; },
                          std::chrono::milliseconds(2000)));
    // Escape: the date the Return stored.
    ASSERT_TRUE(field->currentEditor());
    QTest::keyClick(field->currentEditor(), Qt::Key_Escape);
    EXPECT_EQ(field->text(), shownDay(moved));
    EXPECT_FALSE(field->textIsRefused());
    EXPECT_EQ(shownDay(rent->date()), shownDay(moved));
    if (field->currentEditor()) QTest::keyClick(field->currentEditor(), Qt::Key_Tab);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
}

// A date typed into a row's date cell or the inspector that lies outside the period the list
// shows: the period moves to the one of its kind that holds it, and the entry stays listed and
// selected, the inspector showing it.
TEST_F(AppTypedDateTest, AnEntryWhoseNewDateLeavesTheShownPeriodStaysListedAndSelected) {
  const struct {
    const char* locale;
    const char* typed;
    int month, day;
  } cases[] = {{"en_US", "4/12", 4, 12},
               {"fr_FR", "12/4", 4, 12},
               {"de_DE", "12.4.", 4, 12},
               {"C", "10/3", 10, 3}};
  const QDateTime stored = rent->date();
  KvTimePeriodContentBarCtrl* period = list->filterBar()->timePeriodControl();
  ASSERT_TRUE(period);
  for (const DateField where : {DateField::Cell, DateField::Inspector}) {
    for (const auto& c : cases) {
      // Tab, Return (the user goes on with Tab: Return goes on editing) or Shift+Tab.
      for (const char* way : {"Tab", "Return", "Shift+Tab"}) {
        SCOPED_TRACE(std::string(c.typed) + " in " + c.locale + ", " + dateFieldName(where) + ", " +
                     way);
        KvCDateFormatter::standardDateFormatter()->setLocale(QString::fromLatin1(c.locale));
        if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
        ASSERT_TRUE(tm->changeDateToForTransaction(stored, rent));
        gui->showEntryInTransactionGui(rent);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        // The quarter of the stored date: the new date lies in another.
        ASSERT_TRUE(period->minDate().isValid() && period->minDate() <= stored &&
                    stored <= period->maxDate());
        KvTextField* field = startDateEdit(where, rent);
        ASSERT_TRUE(field) << focusName();
        QTest::keyClicks(field->currentEditor(), QString::fromLatin1(c.typed));
        if (std::string_view(way) == "Return") leave(Leave::Return, nullptr);
        if (std::string_view(way) == "Shift+Tab") {
          QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
          for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        } else {
          leave(Leave::Tab, nullptr);
        }
        const QDateTime expected = dateDay(2026, c.month, c.day);
        ASSERT_EQ(shownDay(rent->date()), shownDay(expected));
        EXPECT_TRUE(period->minDate() <= rent->date() && rent->date() <= period->maxDate())
            << "the period shown does not hold the new date";
        EXPECT_GE(list->indexOfObject(rent), 0) << "the entry left the list";
        EXPECT_EQ(list->selectedEntries(), QList<KvCDBasisEntry*>{rent});
        EXPECT_EQ(list->inspector()->inspectedEntries(), QList<KvCDEntry*>{rent});
        // From the cell, the keys went on to a control of the entry's row, in sight.
        if (where == DateField::Cell) {
          QWidget* focus = QApplication::focusWidget();
          const int row = list->tableView()->osxTableView()->cellHoldingView(focus).second;
          EXPECT_TRUE(focus && row >= 0 && row == list->indexOfObject(rent))
              << "the keys are in " << focusName();
          EXPECT_TRUE(focus && kvtest::seenRect(focus).width() > 0) << "the keys are out of sight";
        }
      }
    }
  }
}

// ---- Discard and Quit --------------------------------------------------------------------------

namespace {

// Each entry of the database at `url` as "title amount", sorted: what a user finds after opening
// it again.
QStringList storedEntries(const QUrl& url) {
  auto db = std::make_unique<KvCOpenDatabaseManager>(url);
  bool wrong = true;
  if (!db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong)) {
    ADD_FAILURE() << "the database did not open again";
    return {};
  }
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  QStringList entries;
  for (kvp::ManagedObject* object :
       db->managedObjectContext()->executeFetchRequest(request).value_or(
           QList<kvp::ManagedObject*>()))
    if (auto* entry = dynamic_cast<KvCDEntry*>(object); entry && !entry->isDeleted())
      entries << entry->title() + QLatin1Char(' ') + entry->amount().toString();
  entries.sort();
  db->closeDatabaseWithSaveingWithCloudSync(false, false);
  return entries;
}

}  // namespace

namespace {

class AppDiscardAndQuitTest : public AppRefusedAmountTest {
 protected:
  // "+" (with `title` typed first) or the entry Rent; an amount the field cannot read, Tab,
  // Ctrl+Q: Escape on the question stays, the typed text kept; "Discard and Quit" then quits.
  // Opened again, the database holds `stored`.
  void discardAndQuit(bool added, const QString& title, const QStringList& stored) {
    bool quit = false;
    QObject scope;
    QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, &scope, [&] { quit = true; });
    KvEntryInspectorGuiCtrl* inspector = list->inspector();
    ASSERT_TRUE(inspector);
    if (added) {
      QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
      ASSERT_TRUE(kvtest::waitUntil([&] {
        const QList<KvCDEntry*>& shown = inspector->inspectedEntries();
        return shown.size() == 1 && shown.first() != rent && shown.first() != shop;
      }));
      if (!title.isEmpty()) {
        KvTextView* field = inspector->titleField();
        activate(field);
        if (!holds(field)) clickOn(field);
        ASSERT_TRUE(kvtest::waitUntil([&] { return holds(field); })) << focusName();
        QTest::keyClicks(QApplication::focusWidget(), title);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      }
    } else {
      gui->showEntryInTransactionGui(rent);
      ASSERT_TRUE(kvtest::waitUntil(
          [&] { return inspector->inspectedEntries() == QList<KvCDEntry*>{rent}; }));
    }
    KvAmountEditorView* amount = inspector->amountField();
    QPointer<KvTextField> field = amount->amountTextField();
    activate(amount);
    if (!holds(amount)) amount->becomeFirstResponder();
    ASSERT_TRUE(kvtest::waitUntil([&] { return holds(amount); })) << focusName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("61 75"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    ASSERT_TRUE(field && field->textIsRefused());
    // Escape on the question: Cancel, nothing quits and the typed text stays.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Q,
                    Qt::ControlModifier);
    ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }));
    QWidget* question = kvtest::visibleAlertWindows().constFirst();
    ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == question; }));
    QTest::keyClick(question->windowHandle(), Qt::Key_Escape);
    ASSERT_TRUE(kvtest::waitUntil([] { return kvtest::visibleAlertWindows().isEmpty(); }));
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    EXPECT_FALSE(quit);
    ASSERT_TRUE(field);
    EXPECT_EQ(field->text(), QStringLiteral("61 75"));
    EXPECT_TRUE(field->textIsRefused());
    // Asked again: Discard and Quit.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_Q,
                    Qt::ControlModifier);
    ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }));
    KvButton* discard = alertButton(kvp::tr("_QUIT_REFUSED_INPUT_DISCARD"));
    ASSERT_TRUE(discard);
    QTest::mouseClick(discard, Qt::LeftButton);
    ASSERT_TRUE(kvtest::waitUntil([&] { return quit; })) << "no quit after the answer";
    ASSERT_TRUE(kvtest::waitUntil([&] {
      return !delegate->mainAppManager()->theDatabaseManager()->isDatabaseOpenAtURL(url);
    }));
    EXPECT_EQ(storedEntries(url), stored);
  }
};

}  // namespace

// A new entry whose only content was the discarded amount goes with it.
TEST_F(AppDiscardAndQuitTest, ANewEntryWithOnlyTheDiscardedAmountIsNotStored) {
  discardAndQuit(true, QString(), {"Rent -700", "Shop -30"});
}

// A new entry with other content stays, with the amount it had.
TEST_F(AppDiscardAndQuitTest, ANewEntryWithATitleKeepsItsAmount) {
  discardAndQuit(true, QStringLiteral("Bakery"), {"Bakery 0", "Rent -700", "Shop -30"});
}

// An entry that was there keeps its amount.
TEST_F(AppDiscardAndQuitTest, AnEntryThatWasThereKeepsItsAmount) {
  discardAndQuit(false, QString(), {"Rent -700", "Shop -30"});
}

// The window's close button over an amount refused in a new entry asks as a quit does: Escape on
// the question keeps the window and the text; "Discard and Close" closes the database, and the
// new entry that amount alone filled is not stored.
TEST_F(AppRefusedAmountTest, TheCloseButtonOverARefusedAmountAsksAsAQuitDoes) {
  KvEntryInspectorGuiCtrl* inspector = list->inspector();
  ASSERT_TRUE(inspector);
  QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    const QList<KvCDEntry*>& shown = inspector->inspectedEntries();
    return shown.size() == 1 && shown.first() != rent && shown.first() != shop;
  }));
  KvAmountEditorView* amount = inspector->amountField();
  QPointer<KvTextField> field = amount->amountTextField();
  activate(amount);
  ASSERT_TRUE(kvtest::waitUntil([&] { return holds(amount); })) << focusName();
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("61 75"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  ASSERT_TRUE(field && field->textIsRefused());
  // Escape on the question: the window stays with the typed text.
  window->close();
  ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }))
      << "no question";
  QWidget* question = kvtest::visibleAlertWindows().constFirst();
  EXPECT_TRUE(kvtest::standsOver(question, window));
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == question; }));
  QTest::keyClick(question->windowHandle(), Qt::Key_Escape);
  ASSERT_TRUE(kvtest::waitUntil([] { return kvtest::visibleAlertWindows().isEmpty(); }));
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(window->isVisible());
  ASSERT_TRUE(field);
  EXPECT_EQ(field->text(), QStringLiteral("61 75"));
  EXPECT_TRUE(field->textIsRefused());
  // Asked again: Discard and Close.
  window->close();
  ASSERT_TRUE(kvtest::waitUntil([] { return !kvtest::visibleAlertWindows().isEmpty(); }));
  KvButton* discard = alertButton(kvp::tr("_CLOSE_REFUSED_INPUT_DISCARD"));
  ASSERT_TRUE(discard);
  QTest::mouseClick(discard, Qt::LeftButton);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return !delegate->mainAppManager()->theDatabaseManager()->isDatabaseOpenAtURL(url);
  })) << "the window did not close";
  EXPECT_EQ(storedEntries(url), QStringList({"Rent -700", "Shop -30"}));
}
