// The orders held at the bank, reached from the running application: with the application's
// services the transaction list offers the orders pane for an account whose bank lists held
// orders, the finances section shows the pane (not a placeholder) with the orders the accounts
// hold, and its header bar's button goes back to the transaction list.

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "KvAccountOrdersStockGuiCtrl.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppEntityManagerFactory.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCI_ResultObject_HIDAB.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvStdHeaderObject.h"
#include "KvTransactionListOnlineServices.h"
#include "KvTransactionListPaneCtrl.h"

namespace {

TEST(OrdersEndToEnd, TheSectionShowsTheOrdersPaneAndGoesBack) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  KvAppServices::installServices();
  EXPECT_TRUE(KvTransactionListOnlineServices::installed()->stockOrdersGuiAvailable());
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(
      KvOpenDatabaseGuiCtrl::ScreenFrames{QRectF(0, 25, 1920, 1055), QRectF(0, 0, 1920, 1080)});
  auto db = std::make_unique<KvCOpenDatabaseManager>(
      QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("Orders.kvdb"))),
      std::make_shared<KvAppEntityManagerFactory>());
  bool wrong = true;
  ASSERT_TRUE(
      db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QStringLiteral("0rders!"), &wrong));
  db->setLastRunningSetupVersion(2);
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
  accounts->changeTitleForAccount(QStringLiteral("Giro"), giro);
  auto order = std::make_shared<KvHBCI_ResultObject_HIDAB>();
  order->setAuftragsidentifikation(QStringLiteral("D1"));
  giro->cached_HBCI_RecurringTransactions =
      QVariantList{QVariant::fromValue(std::shared_ptr<const KvHBCI_ResultObject_HIDAB>(order))};
  auto controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
  db->setOpenDatabaseGuiCtrl(controller);
  controller->showOpenDatabaseMainGUI(db.get());
  controller->openAccountGui(nullptr);
  auto* section =
      dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(section);
  section->selectElements({giro});
  // The list's menu item goes through the online services to the section.
  KvTransactionListOnlineServices::installed()->showStockOrders(db.get());
  auto* pane = dynamic_cast<KvAccountOrdersStockGuiCtrl*>(section->currentContentCtrl());
  ASSERT_TRUE(pane) << "the placeholder is still made";
  ASSERT_EQ(pane->rows().size(), 2);
  EXPECT_EQ(pane->rows()[1].account, giro);
  EXPECT_TRUE(pane->mainView()->isVisible());
  auto* bar = pane->contentHeaderBarView();
  ASSERT_TRUE(bar);
  auto* back = bar->findChild<KvButton*>();
  ASSERT_TRUE(back);
  back->sendAction();
  EXPECT_TRUE(dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl()));
  db->waitForCryptAndSyncThread();
  db->closeDatabaseWithSaveingWithCloudSync(true, false);
  db.reset();
  controller.reset();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
}

}  // namespace
