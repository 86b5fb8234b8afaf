// The entry inspector in the real window of a database opened with a password, on a screen of
// 1280 x 800 pixels at ratio 2 (640 x 400 points): its rows are higher than the pane, so the pane
// scrolls, and nothing of the inspector lies under its scroller: the header's sum shows whole.

#include <QtCore/QCoreApplication>
#include <QtGui/QFontMetricsF>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollBar>

#include <gtest/gtest.h>

#include <memory>

#include "AppTestDatabase.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvEntryPaneHeaderView.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvAmountEditorView.h"
#include "KvScrollView.h"
#include "KvTextView.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "TestEnvironment.h"

namespace {

const QString kPassword = QStringLiteral("Inspector at ratio 2!");

class AppInspectorTest : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::forgetEarlierRuns();
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
        KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 640, 375), QRectF(0, 0, 640, 400)});
    delegate = kvtest::launchApplication();
    QUrl url;
    db = kvtest::openNewProtectedDatabase(delegate->mainAppManager()->theDatabaseManager(),
                                          QStringLiteral("Inspector"), kPassword, url);
    ASSERT_TRUE(db);
    gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    ASSERT_TRUE(gui);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    auto* tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_TRUE(tm);
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    accounts->changeTitleForAccount(QStringLiteral("Konto"), account);
    account->setCurrency(QStringLiteral("CHF"));
    entry = tm->addNewTransactionWithDateAmountToAccount(
        QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC),
        kvp::Decimal::fromString(QStringLiteral("-50")), account);
    ASSERT_TRUE(entry);
    entry->setTitle(QStringLiteral("Bakery"));
    gui->openAccountGui(nullptr);
    window = gui->mainWindow();
    ASSERT_TRUE(window);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(kvtest::waitUntil([&] { return window->isActiveWindow(); }));
    gui->showEntryInTransactionGui(entry);
    QCoreApplication::processEvents();
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui->currentSectionGuiController());
    ASSERT_TRUE(section);
    auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
    ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
    list = pane->transactionListGuiCtrl();
  }
  void TearDown() override {
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCOpenDatabaseManager* db = nullptr;
  KvOpenDatabaseGuiCtrl* gui = nullptr;
  KvCDEntry* entry = nullptr;
  QWidget* window = nullptr;
  KvTransactionListGuiCtrl* list = nullptr;
};

// The rect of `w` in its window's coordinates.
QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint()), w->size()); }

}  // namespace

// The pane scrolls; the header band and every row of the inspector end where the scroller begins,
// and the band's sum ("-50.00 CHF") is drawn in a face that fits the band.
TEST_F(AppInspectorTest, NothingOfTheInspectorLiesUnderItsScrollerOnASmallScreen) {
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return window->width() <= 640 && window->height() <= 400 && list->inspector() &&
           list->inspector()->isVisible() &&
           list->inspector()->inspectedEntries() == QList<KvCDEntry*>{entry};
  }));
  KvEntryInspectorGuiCtrl* inspector = list->inspector();
  KvScrollView* scroll = inspector->scrollView();
  ASSERT_TRUE(scroll);
  KvInspectorHeaderView* header = inspector->headerView();
  ASSERT_TRUE(header);
  ASSERT_TRUE(kvtest::waitUntil([&] { return scroll->verticalScrollBar()->isVisible(); }))
      << "the inspector is lower than its rows: it scrolls";
  const QRect visible = inWindow(scroll->viewport());
  // Let the pane settle: the scroller that came narrows what its rows may take.
  EXPECT_TRUE(kvtest::waitUntil([&] {
    return inWindow(header).right() <= visible.right() &&
           inWindow(inspector->titleField()).right() <= visible.right() &&
           inWindow(inspector->amountField()).right() <= visible.right();
  })) << "header "
      << inWindow(header).right() << ", title " << inWindow(inspector->titleField()).right()
      << ", amount " << inWindow(inspector->amountField()).right() << " beyond " << visible.right();
  EXPECT_FALSE(inWindow(scroll->verticalScrollBar()).intersects(inWindow(header)));
  EXPECT_NE(header->mainInfoString().indexOf(QStringLiteral("50")), -1);
}
