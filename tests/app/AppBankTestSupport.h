#pragma once

// The running application with a database connected to the FinTS test bank, as a user leaves it
// after setting up online banking: the front end trusts the bank, the PIN is in the keychain and
// the bank's parameters and the account's jobs were fetched once.

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QString>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "AppTestDatabase.h"
#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
#include "KavaroHBCIController.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvCAccountsManager.h"
#include "KvCBankingContextKeyRegistrar.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvKeychainController.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvPasswordController.h"
#include "KvPopUpButton.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"

namespace kvtest {

struct BankedDatabase {
  KvCOpenDatabaseManager* db = nullptr;
  KvCAccountsManager* accounts = nullptr;
  KvCOnlineManager* online = nullptr;
  KvCDHBCIProvider* provider = nullptr;
  KvCDAccount* account = nullptr;
  QString pinAccount;  // the keychain account of the saved PIN
};

// A new database `name` protected by `password`, with the test bank's user "user1" (PIN `pin`)
// and the account "Giro" (12030000 / 1234567) connected to it; saved. FinTS files go below
// `hbciFolder` (empty: the database's own FinTS folder). Reports through gtest: callers check
// HasFatalFailure().
inline void openBankedDatabase(KvOsxAppDelegate& delegate, const JobsTestBank& bank,
                               const QString& hbciFolder, const QString& name,
                               const QString& password, const QString& pin, BankedDatabase& out) {
  using namespace std::chrono_literals;
  KvCDatabaseManager* databases = delegate.mainAppManager()->theDatabaseManager();
  ASSERT_TRUE(databases);
  const QUrl url = databases->createNewDatabaseWithName(name);
  ASSERT_TRUE(databases->openDatabaseAtURL(url));
  KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
  ASSERT_TRUE(db);
  KvErrorPtr passwordError;
  ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(password, QString(), &passwordError));
  KavaroHBCIController& hbci = KavaroHBCIController::defaultHBCIController();
  hbci.installBackend(std::make_shared<KvHBCIJobsControllerBackend>(
      bank.trusting(), std::make_shared<KvHBCIFileCacheDataController>(20ms)));
  // Without a folder of their own the FinTS files go where, and sealed as, the application keeps
  // them, so the next opening finds them as a user's does.
  if (hbciFolder.isEmpty())
    KvCBankingContextKeyRegistrar::registerWithAll(
        db->contextKey(), db->databaseHBCIURL().toLocalFile(), db->databaseOFXURL().toLocalFile(),
        db->bankingFilePassword());
  else
    hbci.registerContextKeyWithSavePath(db->contextKey(), hbciFolder);
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
  ASSERT_TRUE(accounts && online);

  const QString pinAccount = KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
      QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  ASSERT_FALSE(KvPasswordController::savePasswordKeyChainServiceKeyChainAccount(
      pin, KvKeychainController::hbciPinServiceName(), pinAccount));
  KvCDHBCIProvider* provider = online->addNewHBCIProvider();
  online->changeBankIdFor(QStringLiteral("12030000"), provider);
  online->changeUserIdFor(QStringLiteral("user1"), provider);
  online->changeCustomerIdFor(QStringLiteral("user1"), provider);
  online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank.port), provider);
  online->changeHBCIVersionFor(300, provider);
  provider->setCountry_id(280);
  KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
  account->setTitle(QStringLiteral("Giro"));
  account->setCurrency(QStringLiteral("EUR"));
  account->setBank_id(QStringLiteral("12030000"));
  account->setAccount_id(QStringLiteral("1234567"));
  auto* relation = KvCDOnlineProviderRelation::insertNewObjectInContext(db->managedObjectContext());
  relation->setAccount(account);
  relation->setOnline_provider(provider);
  {
    const auto target = std::make_shared<commtest::HBCITarget>();
    KvErrorPtr error;
    const auto id = online->startGettingAccountInformationsForTargetPINError(
        provider, target, kvp::SecureBuffer(pin), &error);
    ASSERT_TRUE(id);
    ASSERT_TRUE(jobsRunUntil([&] { return target->ends(*id) > 0; }));
  }
  ASSERT_TRUE(db->saveChanges(nullptr));
  out = BankedDatabase{db, accounts, online, provider, account, pinAccount};
}

// The database's window past the first-run set-up, with the account selected in the finances.
inline KvAccountsSectionGuiCtrl* showAccountInFinances(const BankedDatabase& banked) {
  auto* controller = dynamic_cast<KvOpenDatabaseGuiCtrl*>(banked.db->openDatabaseGuiCtrl());
  if (!controller) return nullptr;
  banked.db->setLastRunningSetupVersion(2);
  controller->showOpenDatabaseMainGUI(banked.db);
  controller->openAccountGui(nullptr);
  auto* finances =
      dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
  if (finances) finances->selectElements({banked.account});
  return finances;
}

// The account's transaction list, shown as showAccountInFinances leaves it. Reports through
// gtest; null when the finances or the list do not show.
inline KvTransactionListGuiCtrl* showAccountTransactionList(const BankedDatabase& banked) {
  KvAccountsSectionGuiCtrl* finances = showAccountInFinances(banked);
  if (!finances) {
    ADD_FAILURE() << "the finances do not show";
    return nullptr;
  }
  auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
  if (!pane) {
    ADD_FAILURE() << (finances->currentContentCtrl() ? "another pane" : "no pane");
    return nullptr;
  }
  return pane->transactionListGuiCtrl();
}

// Ends the application and leaves neither the PIN nor the test bank's front end behind for the
// program's next test.
inline void closeBankedDatabase(KvOsxAppDelegate& delegate, const BankedDatabase& banked) {
  KvKeychainController::deletePasswordForServiceAccount(KvKeychainController::hbciPinServiceName(),
                                                        banked.pinAccount);
  KavaroHBCIController& hbci = KavaroHBCIController::defaultHBCIController();
  hbci.cancelAllJobs();
  if (banked.db) banked.db->waitForCryptAndSyncThread();
  delegate.terminate();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  hbci.installBackend(nullptr);
}

// A bank with the account 1234567 that takes SEPA orders, transfers and standing orders with a
// TAN: standing orders in monthly intervals 1, 3, 6 and 12 on any month day, weekly on Fridays
// only.
inline QJsonObject sepaOrdersBank() {
  return QJsonObject{
      {QStringLiteral("pin_tan_jobs"),
       QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKSPA:N:HKCDE:J")},
      {QStringLiteral("extra_parameters"),
       QJsonArray{QStringLiteral("HICDES:#:1:4+1+1+1+4:1:360:01030612:00:01:5")}},
      {QStringLiteral("accounts"),
       QJsonArray{QJsonObject{
           {QStringLiteral("number"), QStringLiteral("1234567")},
           {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
           {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
           {QStringLiteral("jobs"),
            QJsonArray{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"), QStringLiteral("HKSPA"),
                       QStringLiteral("HKCCS"), QStringLiteral("HKCSB"), QStringLiteral("HKCDB"),
                       QStringLiteral("HKCDE")}}}}}};
}

// The FinTS job a menu item of the order form's pop-up stands for; empty for none.
inline QString unitOf(const KvMenuItem& item) {
  return item.representedObject()
             ? *std::static_pointer_cast<const QString>(item.representedObject())
             : QString();
}

// A click opens the pop-up's menu, a click on the item chooses it.
inline void chooseInPopUp(KvPopUpButton* popUp,
                          const std::function<bool(const KvMenuItem&)>& wanted) {
  QTest::mouseClick(popUp, Qt::LeftButton);
  ASSERT_TRUE(jobsRunUntil([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); }));
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  KvMenuItem* item = nullptr;
  for (KvMenuItem* candidate : popUp->menu()->items())
    if (wanted(*candidate)) item = candidate;
  ASSERT_TRUE(item);
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  ASSERT_TRUE(jobsRunUntil([menu] { return !menu->isVisible(); }));
  ASSERT_EQ(popUp->selectedItem(), item);
}

}  // namespace kvtest
