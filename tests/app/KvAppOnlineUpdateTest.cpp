// Online banking from the transaction list, end to end: the application's services, the real
// database window on a database opened with a password, and an account connected to the
// loopback FinTS test bank. The list offers the update for that account and none for an
// account without a bank; a click on the update button imports the bank's statement.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
#include "KavaroHBCIController.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "AppTestDatabase.h"
#include "KvAppServices.h"
#include "KvAppTransactionListOnlineServices.h"
#include "KvCAccountsManager.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvCUserDialogManager.h"
#include "KvFunctionBarButton.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHBCI_ResultObject_HITUB.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciTransferView.h"
#include "KvTextField.h"
#include "KvKeychainController.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvPasswordController.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "FetchRequest.h"
#include "KvCDEntry.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

const QString kPassword = QStringLiteral("Girokonto 2026!");
const QString kPin = QStringLiteral("Pa:5?");

class AppOnlineUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    ASSERT_GT(bank.port, 0) << "the test bank did not start";
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    // As the program's start does.
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    // The application's FinTS queue and caches, trusting only the test bank's certificate.
    KavaroHBCIController& facade = KavaroHBCIController::defaultHBCIController();
    const auto installed = std::dynamic_pointer_cast<KvHBCIJobsControllerBackend>(facade.backend());
    ASSERT_TRUE(installed);
    facade.installBackend(
        std::make_shared<KvHBCIJobsControllerBackend>(bank.trusting(), installed->cache()));
    // A database protected by a password, opened with it as the user does.
    db = kvtest::openNewProtectedDatabase(databases, QStringLiteral("Online"), kPassword, url);
    ASSERT_TRUE(db);
    // The automatic updates start 0.1 s after opening: with no bank access yet they find
    // nothing to do and ask for no PIN in the middle of a case.
    QTest::qWait(400);
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    ASSERT_TRUE(accounts && online);
  }
  void TearDown() override {
    KavaroHBCIController::defaultHBCIController().cancelAllJobs();
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
  }
  static QString pinAccount() {
    return KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
        QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  }
  // A PIN/TAN access of the test bank for the account, with its parameters fetched once.
  KvCDAccount* connectedAccount() {
    KvCDHBCIProvider* provider = online->addNewHBCIProvider();
    online->changeBankIdFor(QStringLiteral("12030000"), provider);
    online->changeUserIdFor(QStringLiteral("user1"), provider);
    online->changeCustomerIdFor(QStringLiteral("user1"), provider);
    online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank.port),
                               provider);
    online->changeHBCIVersionFor(300, provider);
    provider->setCountry_id(280);
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(QStringLiteral("Giro"));
    account->setCurrency(QStringLiteral("EUR"));
    account->setBank_id(QStringLiteral("12030000"));
    account->setAccount_id(QStringLiteral("1234567"));
    KvErrorPtr connectError;
    online->createConnectionWithToDBAccountStartAutoSync(provider, account, false, &connectError);
    EXPECT_FALSE(connectError);
    // Updated by hand only: the automatic update would ask for the PIN on its own.
    if (account->online_relation()) account->online_relation()->setAuto_load_time_interval(0);
    const auto target = std::make_shared<commtest::HBCITarget>();
    KvErrorPtr error;
    const auto id = online->startGettingAccountInformationsForTargetPINError(
        provider, target, kvp::SecureBuffer(kPin), &error);
    EXPECT_TRUE(id) << (error ? error->logDescription().toStdString() : std::string());
    if (!id) return nullptr;
    EXPECT_TRUE(jobsRunUntil([&] { return target->ends(*id) > 0; }));
    EXPECT_EQ(target->events.value(0), QStringLiteral("finished %1").arg(*id));
    return account;
  }
  KvTransactionListCtrl* showAccount(KvCDAccount* account) {
    auto* window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    if (!window) return nullptr;
    window->openAccountGui(nullptr);
    auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController());
    if (!section) return nullptr;
    section->selectElement(account);
    QCoreApplication::processEvents();
    auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
    listGui = pane ? pane->transactionListGuiCtrl() : nullptr;
    return listGui ? listGui->transactionListCtrl() : nullptr;
  }

  // The account's entries, read through the store.
  qsizetype entriesOf(const KvCDAccount* account) const {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Entry"));
    qsizetype count = 0;
    for (kvp::ManagedObject* object :
         db->managedObjectContext()->executeFetchRequest(request).value_or(
             QList<kvp::ManagedObject*>()))
      if (auto* entry = dynamic_cast<KvCDEntry*>(object);
          entry && !entry->isDeleted() && entry->account() == account)
        ++count;
    return count;
  }

  // The bank offers transfers and the PIN change besides the statements.
  JobsTestBank bank{QJsonObject{
      {QStringLiteral("pin_tan_jobs"),
       QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKSPA:N:HKPAE:J")}}};
  KvTransactionListGuiCtrl* listGui = nullptr;
  QTemporaryDir folder;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  QUrl url;
  KvCOpenDatabaseManager* db = nullptr;
  KvCAccountsManager* accounts = nullptr;
  KvCOnlineManager* online = nullptr;
};

TEST_F(AppOnlineUpdateTest, TheUpdateButtonOfABankAccountImportsTheStatement) {
  KvCDAccount* offline = accounts->addNewAccountToAccountList(nullptr);
  offline->setTitle(QStringLiteral("Cash"));
  KvCDAccount* account = connectedAccount();
  ASSERT_TRUE(account);
  ASSERT_TRUE(db->saveChanges(nullptr));

  // An account without a bank offers no update.
  KvTransactionListCtrl* list = showAccount(offline);
  ASSERT_TRUE(list);
  ASSERT_TRUE(list->onlineSyncButton());
  EXPECT_FALSE(list->onlineSyncButton()->isVisibleTo(list->onlineSyncButton()->window()));

  list = showAccount(account);
  ASSERT_TRUE(list);
  KvFunctionBarButton* update = list->onlineSyncButton();
  ASSERT_TRUE(update);
  ASSERT_TRUE(update->isVisibleTo(update->window()))
      << "installed "
      << KvTransactionListOnlineServices::installed()->syncSupportedForAcount(account)
      << " manager " << online->syncSupportedForAcount(account) << " relation "
      << (account->online_relation() != nullptr);
  ASSERT_EQ(entriesOf(account), 0);

  // The online menu: a new transfer and the PIN change.
  KvFunctionBarButton* banking = list->hbciButton();
  ASSERT_TRUE(banking && banking->isVisibleTo(banking->window()));
  const std::unique_ptr<KvMenu> menu = listGui->hbciMethodsMenuForAccount(account);
  ASSERT_TRUE(menu);
  QStringList titles;
  for (KvMenuItem* item : menu->items())
    if (item) titles << item->text();
  EXPECT_TRUE(titles.contains(QStringLiteral("New transfer…"))) << titles.join(", ").toStdString();
  EXPECT_TRUE(titles.contains(QStringLiteral("Change PIN…"))) << titles.join(", ").toStdString();

  // The PIN kept in the keychain: the update asks nothing.
  ASSERT_FALSE(KvPasswordController::savePasswordKeyChainServiceKeyChainAccount(
      kPin, KvKeychainController::hbciPinServiceName(), pinAccount()));
  QTest::mouseClick(update, Qt::LeftButton);
  ASSERT_TRUE(jobsRunUntil(
      [&] { return entriesOf(account) > 0 && !online->isImportingForAccount(account); }));
  // One statement dialog (its pages continued inside it) brought every booking as an entry.
  QSet<QString> statementDialogs;
  for (const QString& line : bank.requestLines())
    if (line.contains(QStringLiteral("HKKAZ"))) statementDialogs.insert(line.section(' ', 0, 0));
  EXPECT_EQ(statementDialogs.size(), 1);
  QFile statement(bank.dir.filePath(QStringLiteral("statement.mt940")));
  ASSERT_TRUE(statement.open(QIODevice::ReadOnly));
  const qsizetype bookings = statement.readAll().count(":61:");
  EXPECT_GE(bookings, 50);
  EXPECT_EQ(entriesOf(account), bookings);
}

// The progress sheet for jobs started outside the payment-order window follows the account's
// online manager.
TEST_F(AppOnlineUpdateTest, TheServicesMakeAProgressSheetForAJobOfTheAccount) {
  KvAppTransactionListOnlineServices services;
  EXPECT_FALSE(services.newJobProgressSheet(nullptr, nullptr));
  KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
  const auto sheet = services.newJobProgressSheet(online, account);
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->isShown());
  EXPECT_FALSE(sheet->runningJob());
}

}  // namespace

namespace {

KvHbciTransferView* shownTransferForm() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window->isVisible())
      for (QWidget* child : window->findChildren<QWidget*>())
        if (auto* form = dynamic_cast<KvHbciTransferView*>(child)) return form;
  return nullptr;
}

}  // namespace

// The orders held at the bank reach the payment-order window through the list's services: a
// held order opens it in edit mode for that order, no order opens nothing.
TEST_F(AppOnlineUpdateTest, TheServicesOpenTheTransferWindowEditingAHeldOrder) {
  KvCDAccount* account = connectedAccount();
  ASSERT_TRUE(account);
  KvAppTransactionListOnlineServices services;
  services.showTransferGuiEditingOrder(db, account, KvTransactionListHeldOrder());
  QCoreApplication::processEvents();
  EXPECT_EQ(shownTransferForm(), nullptr);
  auto order = std::make_shared<KvHBCI_ResultObject_HITUB>();
  order->setNameEmpfaenger1(QStringLiteral("Erika Mustermann"));
  order->setAuftragsidentifikation(QStringLiteral("T-9"));
  services.showTransferGuiEditingOrder(
      db, account,
      KvTransactionListHeldOrder(
          std::in_place_type<std::shared_ptr<const KvHBCI_ResultObject_HITUB>>, order));
  ASSERT_TRUE(kvtest::waitUntil([] { return shownTransferForm() != nullptr; }));
  KvHbciTransferView* form = shownTransferForm();
  EXPECT_TRUE(form->isEditMode());
  EXPECT_EQ(form->selectedHbciAccount(), account);
  EXPECT_EQ(form->empfaengerTextField()->text(), QStringLiteral("ERIKA MUSTERMANN"));
  form->window()->close();
}
