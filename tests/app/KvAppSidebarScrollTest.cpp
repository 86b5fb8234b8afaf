// The finances sidebar stays where the user scrolled it while they work in the entry list: a new
// entry typed through the real window (the "+" button, an amount, Tab, a title, Return) changes
// the account's balance and its folder's total but leaves the same rows in sight at the same
// place, so a click just after lands on the row the pointer aims at; a switch of section and back
// shows them again.

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>

#include "AppTestDatabase.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppOrganizer.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDAccountList.h"
#include "KvCDEntry.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvAmountEditorView.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvFunctionBarButton.h"
#include "KvHelper.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxDBWindow.h"
#include "KvOsxTableView.h"
#include "KvTableRowView.h"
#include "KvTableView.h"
#include "UserDefaults.h"
#include "KvTextView.h"
#include "KvScrollView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "AppWindowTestSupport.h"
#include "TestEnvironment.h"

namespace {

using kvtest::focusName;
using kvtest::holds;

const QString kPassword = QStringLiteral("Sidebar scroll 2026!");

class AppSidebarScrollTest : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    QUrl url;
    db = kvtest::openNewProtectedDatabase(databases, QStringLiteral("Sidebar"), kPassword, url);
    ASSERT_TRUE(db);
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(gui);
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    transactions = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(transactions);
  }
  void TearDown() override {
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }
  KvAccountsSectionGuiCtrl* section() const {
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
  }
  KvOrganizerGuiCtrl* sidebar() const {
    KvAccountsSectionGuiCtrl* s = section();
    auto* organizer = s ? dynamic_cast<KvAppOrganizer*>(s->organizer()) : nullptr;
    return organizer ? organizer->organizerCtrl() : nullptr;
  }
  // The row just below the top edge of the sidebar's visible area.
  kvp::ManagedObject* firstVisibleRow() const {
    KvOrganizerGuiCtrl* ctrl = sidebar();
    if (!ctrl || !section()->organizerScrollView()) return nullptr;
    const QRectF visible = section()->organizerScrollView()->documentVisibleRect();
    return ctrl->elementAtPoint(QPointF(visible.center().x(), visible.top() + 4));
  }
  // Forty accounts in four open folders: a sidebar much longer than its window.
  QList<KvCDAccount*> fortyAccountsInFourFolders() {
    QList<KvCDAccount*> rows;
    QList<KvCDAccountList*> folders;
    for (int f = 0; f < 4; ++f) {
      KvCDAccountList* folder = accounts->addNewAccountListToAccountList(nullptr);
      accounts->changeTitleForAccountList(
          QStringLiteral("Household savings and travel money %1").arg(f), folder);
      accounts->changeIsOpenForAccountList(true, folder);
      folders << folder;
    }
    for (int i = 0; i < 40; ++i) {
      KvCDAccount* account = accounts->addNewAccountToAccountList(folders[i / 10]);
      accounts->changeTitleForAccount(QStringLiteral("Account %1").arg(i, 2, 10, QLatin1Char('0')),
                                      account);
      rows << account;
    }
    return rows;
  }
  // The finances section in the active window, its sidebar longer than the window.
  void showWindow() {
    gui->openAccountGui(nullptr);
    QWidget* window = gui->mainWindow();
    ASSERT_TRUE(window);
    window->show();
    ASSERT_TRUE(kvtest::activateAndWait(window));
    ASSERT_TRUE(section());
    KvScrollView* scroll = section()->organizerScrollView();
    ASSERT_TRUE(scroll && sidebar());
    ASSERT_GT(scroll->contentSizeOfScrollableContent().height(),
              scroll->documentVisibleRect().height() + 400)
        << "the sidebar is longer than its window";
  }
  // "+" under the list, an amount typed, Tab, a title, Return, as the user adds an entry.
  void addEntryThroughTheWindow(KvTransactionListGuiCtrl* list, const QString& amount) {
    QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
    KvEntryInspectorGuiCtrl* inspector = list->inspector();
    ASSERT_TRUE(inspector);
    QWidget* amountWindow = inspector->amountField()->window();
    amountWindow->activateWindow();
    QApplication::setActiveWindow(amountWindow);
    ASSERT_TRUE(kvtest::waitUntil([&] { return holds(inspector->amountField()); })) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), amount);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(holds(inspector->titleField())) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bakery"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  }
  QString rowName(kvp::ManagedObject* row) const {
    auto* account = dynamic_cast<KvCDAccount*>(row);
    return account ? account->title() : QStringLiteral("(not an account)");
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  KvCOpenDatabaseManager* db = nullptr;
  KvOpenDatabaseGuiCtrl* gui = nullptr;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* transactions = nullptr;
};

}  // namespace

TEST_F(AppSidebarScrollTest, ANewEntryTypedThroughTheWindowLeavesTheSidebarWhereItWasScrolled) {
  const QList<KvCDAccount*> rows = fortyAccountsInFourFolders();
  ASSERT_NO_FATAL_FAILURE(showWindow());
  KvScrollView* scroll = section()->organizerScrollView();
  const auto rowFrame = [&](KvCDAccount* account) { return sidebar()->frameOfElement(account); };
  scroll->scrollToPoint(QPointF(0, rowFrame(rows[20]).top() + 1));
  QCoreApplication::processEvents();
  ASSERT_EQ(firstVisibleRow(), rows[20]);
  // Where a row shows on the screen: its place in the sidebar less the scrolled distance.
  const auto shownAt = [&](KvCDAccount* account) {
    return rowFrame(account).top() - scroll->documentVisibleRect().top();
  };

  // A click on an account low in the list shows its entries.
  KvCDAccount* chosen = rows[25];
  const double chosenAt = shownAt(chosen);
  QTest::mouseClick(sidebar()->organizerView(), Qt::LeftButton, Qt::NoModifier,
                    rowFrame(chosen).center().toPoint());
  ASSERT_EQ(section()->selectedOrganizerElements(), QList<KvOrganizerElement>{chosen});
  auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section()->currentContentCtrl());
  ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
  KvTransactionListGuiCtrl* list = pane->transactionListGuiCtrl();
  ASSERT_TRUE(list->transactionListCtrl()->addTransactionButton());
  EXPECT_EQ(firstVisibleRow(), rows[20]) << "after the click on the account";

  // "+", an amount, Tab, a title, Return: the entry is stored and the account's row changes.
  ASSERT_NO_FATAL_FAILURE(addEntryThroughTheWindow(list, QStringLiteral("1234567.89")));
  ASSERT_TRUE(kvtest::waitUntil([&] { return chosen->balance() != kvp::Decimal::zero(); }))
      << "the entry was not stored";
  // The row's new balance, the folder's new total and their animations: the rows in sight stay
  // where they were drawn.
  const auto moved = [&] {
    return firstVisibleRow() != rows[20] || std::abs(shownAt(chosen) - chosenAt) > 1.0;
  };
  EXPECT_FALSE(kvtest::waitUntil(moved, std::chrono::milliseconds(500)))
      << "first row " << rowName(firstVisibleRow()).toStdString() << ", the account's row moved by "
      << shownAt(chosen) - chosenAt;

  // A click just after lands on the row aimed at.
  KvCDAccount* next = rows[27];
  QTest::mouseClick(sidebar()->organizerView(), Qt::LeftButton, Qt::NoModifier,
                    rowFrame(next).center().toPoint());
  EXPECT_EQ(section()->selectedOrganizerElements(), QList<KvOrganizerElement>{next});
  EXPECT_EQ(rowName(firstVisibleRow()), rowName(rows[20])) << "after the click";

  // Away to the contacts and back: the same rows show.
  gui->openContactsGui(nullptr);
  QCoreApplication::processEvents();
  gui->openAccountGui(nullptr);
  EXPECT_FALSE(kvtest::waitUntil([&] { return firstVisibleRow() != rows[20]; },
                                 std::chrono::milliseconds(500)))
      << "after a switch of section: " << rowName(firstVisibleRow()).toStdString();
}

// The chosen account scrolled out of sight, as the user reads further down the sidebar: a new
// entry in its list leaves the sidebar where it is (showing the new entry once brought the chosen
// row back into sight, and a click made just after landed on another row).
TEST_F(AppSidebarScrollTest, ANewEntryOfAnAccountScrolledOutOfSightLeavesTheSidebarScrolled) {
  const QList<KvCDAccount*> rows = fortyAccountsInFourFolders();
  ASSERT_NO_FATAL_FAILURE(showWindow());
  KvScrollView* scroll = section()->organizerScrollView();
  const auto rowFrame = [&](KvCDAccount* account) { return sidebar()->frameOfElement(account); };
  KvCDAccount* chosen = rows[2];
  QTest::mouseClick(sidebar()->organizerView(), Qt::LeftButton, Qt::NoModifier,
                    rowFrame(chosen).center().toPoint());
  ASSERT_EQ(section()->selectedOrganizerElements(), QList<KvOrganizerElement>{chosen});
  auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section()->currentContentCtrl());
  ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
  scroll->scrollToPoint(QPointF(0, rowFrame(rows[30]).top() + 1));
  QCoreApplication::processEvents();
  ASSERT_EQ(firstVisibleRow(), rows[30]);
  ASSERT_FALSE(scroll->documentVisibleRect().intersects(rowFrame(chosen)));

  ASSERT_NO_FATAL_FAILURE(
      addEntryThroughTheWindow(pane->transactionListGuiCtrl(), QStringLiteral("42.50")));
  ASSERT_TRUE(kvtest::waitUntil([&] { return chosen->balance() != kvp::Decimal::zero(); }))
      << "the entry was not stored";
  EXPECT_FALSE(kvtest::waitUntil([&] { return firstVisibleRow() != rows[30]; },
                                 std::chrono::milliseconds(500)))
      << "first row " << rowName(firstVisibleRow()).toStdString();
}

// In the multi-column list, the entries of a folder scrolled down to its last ones with the
// wheel, then a click in the sidebar on an account of the folder with a few entries: its rows
// show, from the first, under the header.
TEST_F(AppSidebarScrollTest, AnAccountChosenAfterItsFoldersListWasScrolledShowsItsRows) {
  auto& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.setBoolForKey(true, QStringLiteral("isTransactionMultiColumnMode"));
  struct Restore {
    ~Restore() {
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
          QStringLiteral("isTransactionMultiColumnMode"));
    }
  } restore;
  KvCDAccountList* folder = accounts->addNewAccountListToAccountList(nullptr);
  accounts->changeTitleForAccountList(QStringLiteral("Accounts"), folder);
  accounts->changeIsOpenForAccountList(true, folder);
  KvCDAccount* everyday = accounts->addNewAccountToAccountList(folder);
  accounts->changeTitleForAccount(QStringLiteral("Everyday"), everyday);
  KvCDAccount* savings = accounts->addNewAccountToAccountList(folder);
  accounts->changeTitleForAccount(QStringLiteral("Savings"), savings);
  // Today's, so that every period the list may show holds them.
  const QDateTime today = KvHelper::actual_Kv_date();
  for (int i = 0; i < 80; ++i)
    ASSERT_TRUE(transactions->addNewTransactionWithDateAmountToAccount(today, kvp::Decimal(-1 - i),
                                                                       everyday));
  QList<KvCDEntry*> few;
  for (int i = 0; i < 3; ++i)
    few << transactions->addNewTransactionWithDateAmountToAccount(today, kvp::Decimal(10 + i),
                                                                  savings);
  gui->openAccountGui(nullptr);
  QWidget* window = gui->mainWindow();
  ASSERT_TRUE(window);
  window->show();
  ASSERT_TRUE(kvtest::activateAndWait(window));
  ASSERT_TRUE(section() && sidebar());
  const auto click = [&](kvp::ManagedObject* element) {
    QTest::mouseClick(sidebar()->organizerView(), Qt::LeftButton, Qt::NoModifier,
                      sidebar()->frameOfElement(element).center().toPoint());
    QCoreApplication::processEvents();
  };
  const auto shownList = [&]() -> KvTransactionListGuiCtrl* {
    auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section()->currentContentCtrl());
    return pane ? pane->transactionListGuiCtrl() : nullptr;
  };
  click(folder);
  KvTransactionListGuiCtrl* list = shownList();
  ASSERT_TRUE(list && list->tableView());
  KvTableView* table = list->tableView();
  ASSERT_TRUE(kvtest::waitUntil([&] { return table->osxTableView()->numberOfRows() > 80; }));
  // The wheel over the list, down to its last rows.
  QWidget* viewport = table->viewport();
  const QPoint over = viewport->mapTo(window, viewport->rect().center());
  QScrollBar* bar = table->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the folder's list does not scroll";
  for (int turn = 0; turn < 200 && bar->value() < bar->maximum(); ++turn)
    kvtest::turnWheelAt(window, over, -360);
  ASSERT_EQ(bar->value(), bar->maximum());

  click(savings);
  ASSERT_EQ(section()->selectedOrganizerElements(), QList<KvOrganizerElement>{savings});
  list = shownList();
  ASSERT_TRUE(list && list->tableView());
  table = list->tableView();
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->indexOfObject(few.first()) >= 0; }));
  KvOsxTableView* inner = table->osxTableView();
  // Every row of the account in sight, each under the header.
  for (KvCDEntry* entry : few) {
    const int row = list->indexOfObject(entry);
    ASSERT_GE(row, 0);
    QWidget* rowView = inner->rowViewAtRow(row);
    ASSERT_TRUE(rowView) << "row " << row << " is not on screen";
    const QRect seen = kvtest::seenRect(rowView);
    EXPECT_EQ(seen.height(), rowView->height()) << "row " << row << " is not in sight";
  }
  EXPECT_EQ(inner->scrollOffset(), 0.0);
}
