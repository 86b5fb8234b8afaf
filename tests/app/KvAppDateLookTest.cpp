// A date only looked at never changes: through the real window on a password database, with real
// mouse and keys, the user clicks into the inspector's date field, or into a list row's date cell
// (two clicks, or a double click), and presses Tab without typing. Dates on both sides of the
// two-digit-year window and far from it stay as they are, the balance stays, and no step waits
// to be undone; what the field shows reads back as the entry's date. In a locale whose short
// dates have a two-digit year (en_US "M/d/yy", de_DE "dd.MM.yy").

#include <QtCore/QCoreApplication>
#include <QtCore/QLocale>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCDateFormatter.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvDateTextView.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxDBWindow.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxTableView.h"
#include "KvTableEntryDateCell.h"
#include "KvTableView.h"
#include "KvTextField.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UndoManager.h"
#include "UserDefaults.h"

namespace {

using kvtest::activate;
using kvtest::focusName;
using kvtest::holds;

const QString kPassword = QStringLiteral("Nur angesehen 2054");

kvp::Decimal dec(const char* text) { return kvp::Decimal::fromString(QString::fromLatin1(text)); }

QDateTime day(int year, int month, int dayOfMonth) {
  return QDateTime(QDate(year, month, dayOfMonth), QTime(12, 0), Qt::UTC);
}

// The entries: inside the two-digit window, beyond its end and before its start, and one far off.
const QDate kDays[] = {{2026, 3, 1}, {2054, 1, 1}, {1946, 1, 1}, {1900, 6, 30}, {2100, 12, 31}};

class AppDateLookTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    previousLocale = QLocale();
    QLocale::setDefault(QLocale(QString::fromLatin1(GetParam())));
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    kvp::UserDefaults::standardUserDefaults().setBoolForKey(
        true, QStringLiteral("isTransactionMultiColumnMode"));
    delegate = kvtest::launchApplication();
    QUrl url;
    db = kvtest::openNewProtectedDatabase(delegate->mainAppManager()->theDatabaseManager(),
                                          QStringLiteral("Date look"), kPassword, url);
    ASSERT_TRUE(db);
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(gui);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(tm);
    giro = accounts->addNewAccountToAccountList(nullptr);
    accounts->changeTitleForAccount(QStringLiteral("Giro"), giro);
    giro->setCurrency(QStringLiteral("USD"));
    for (const QDate& date : kDays) {
      KvCDEntry* entry = tm->addNewTransactionWithDateAmountToAccount(
          day(date.year(), date.month(), date.day()), dec("-10"), giro);
      ASSERT_TRUE(entry);
      entries << entry;
    }
    gui->openAccountGui(nullptr);
    window = gui->mainWindow();
    ASSERT_TRUE(window);
    window->show();
    activate(window);
    ASSERT_TRUE(kvtest::waitUntil([&] { return window->isActiveWindow(); }));
    gui->showEntryInTransactionGui(entries[0]);
    QCoreApplication::processEvents();
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    ASSERT_TRUE(section);
    auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
    ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
    list = pane->transactionListGuiCtrl();
  }
  void TearDown() override {
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        QStringLiteral("isTransactionMultiColumnMode"));
    QLocale::setDefault(previousLocale);
  }

  KvTextField* dateCellFieldOf(KvCDEntry* entry) const {
    KvOsxTableView& inner = *list->tableView()->osxTableView();
    auto* cell = dynamic_cast<KvTableEntryDateCell*>(inner.viewAtColumnRow(
        inner.columnWithIdentifier(QStringLiteral("date")), list->indexOfObject(entry)));
    return cell ? cell->dateTextField() : nullptr;
  }

  // Every entry's date, and the balance.
  std::string state() const {
    std::string out;
    for (KvCDEntry* entry : entries)
      out += entry->date().toUTC().date().toString(Qt::ISODate).toStdString() + " ";
    return out + "balance " + giro->balance().toString().toStdString();
  }

  QLocale previousLocale;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCOpenDatabaseManager* db = nullptr;
  KvOpenDatabaseGuiCtrl* gui = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCDAccount* giro = nullptr;
  QList<KvCDEntry*> entries;
  QWidget* window = nullptr;
  KvTransactionListGuiCtrl* list = nullptr;
};

// A click at the middle of the field, or a double click there as a widget receives it (press,
// release, double click, release).
void clickInto(KvTextField* field, bool doubleClick) {
  activate(field);
  const QPoint middle = field->rect().center();
  QWidget* under = field->childAt(middle);
  QWidget* target = under ? under : field;
  const QPoint at = target->mapFrom(field, middle);
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
  if (!doubleClick) return;
  // The first click may have put an editor over the field: the second lands on what is there.
  under = field->childAt(middle);
  target = under ? under : field;
  QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(field, middle));
  QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(field, middle));
}

}  // namespace

TEST_P(AppDateLookTest, TabThroughADateFieldOrCellChangesNothing) {
  enum class Way { inspector, cellClicks, cellDoubleClick };
  const std::pair<Way, const char*> ways[] = {
      {Way::inspector, "inspector date field"},
      {Way::cellClicks, "list date cell, two clicks"},
      {Way::cellDoubleClick, "list date cell, double click"}};
  kvp::UndoManager* undo = db->managedObjectContext()->undoManager();
  for (KvCDEntry* entry : entries) {
    for (const auto& [way, name] : ways) {
      SCOPED_TRACE(std::string(GetParam()) + " " + name + " " +
                   entry->date().date().toString(Qt::ISODate).toStdString());
      if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
      gui->showEntryInTransactionGui(entry);
      QCoreApplication::processEvents();
      undo->removeAllActions();
      const std::string before = state();
      KvTextField* field = nullptr;
      if (way == Way::inspector) {
        KvEntryInspectorGuiCtrl* inspector = list->inspector();
        ASSERT_TRUE(inspector && inspector->dateField());
        field = inspector->dateField()->dateField();
        ASSERT_TRUE(field);
        clickInto(field, false);
      } else {
        field = dateCellFieldOf(entry);
        ASSERT_TRUE(field);
        if (way == Way::cellClicks) {
          for (int click = 0; click < 2 && !field->isEditing(); ++click) clickInto(field, false);
        } else {
          clickInto(field, true);
        }
      }
      ASSERT_TRUE(kvtest::waitUntil([&] { return holds(field) && field->isEditing(); }))
          << focusName();
      // What is shown reads back as the entry's own date.
      EXPECT_EQ(KvCDateFormatter::dateFromTypedText(field->text()).date(),
                entry->date().toUTC().date())
          << field->text().toStdString();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
      EXPECT_EQ(state(), before);
      EXPECT_FALSE(undo->canUndo()) << "a step waits to be undone";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Locales, AppDateLookTest, testing::Values("en_US", "de_DE"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });
