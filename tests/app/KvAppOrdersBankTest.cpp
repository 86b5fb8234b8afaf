// The orders held at the bank end to end against the loopback FinTS test bank: the real database
// window on a database opened with a password, an account connected to the bank (PIN in the
// keychain), the orders pane opened from the transaction list's services for the account. The
// pane loads the bank's lists once, deletes one SEPA standing order and one SEPA scheduled
// transfer with the TAN typed into the job progress sheet, and after each sheet closes the
// reloaded lists lack the deleted order. The bank's record shows each delete
// with the order's identification and document, and every document passes the pain.001 schema.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "BankingTestSupport.h"
#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
#include "KavaroHBCIController.h"
#include "KvAccountOrdersStockGuiCtrl.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAppServices.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvKeychainController.h"
#include "KvMenu.h"
#include "KvMenuItem.h"
#include "KvMultiPopUpAlert.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvOsxFieldEditor.h"
#include "KvPasswordController.h"
#include "KvPopUpButton.h"
#include "KvTextField.h"
#include "KvTransactionListOnlineServices.h"
#include "Localization.h"
#include "UserDefaults.h"

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("Ord3rs-held!");
const QString kPin = QStringLiteral("Pa:5?");
const QString kTan = QStringLiteral("T+4'1");

QJsonObject heldOrdersBank() {
  const QJsonArray jobs{QStringLiteral("HKSAL"), QStringLiteral("HKKAZ"), QStringLiteral("HKSPA"),
                        QStringLiteral("HKCCS"), QStringLiteral("HKCSB"), QStringLiteral("HKCDB"),
                        QStringLiteral("HKCSL"), QStringLiteral("HKCDL")};
  return QJsonObject{
      {QStringLiteral("pin_tan_jobs"),
       QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKSPA:N:HKCSL:J:HKCDL:J")},
      {QStringLiteral("extra_parameters"),
       QJsonArray{QStringLiteral("HICSLS:#:1:4+1+1+1+J"),
                  QStringLiteral("HICDLS:#:1:4+1+1+1+0:90:N:J")}},
      {QStringLiteral("accounts"),
       QJsonArray{QJsonObject{{QStringLiteral("number"), QStringLiteral("1234567")},
                              {QStringLiteral("iban"), QStringLiteral("DE02120300000000202051")},
                              {QStringLiteral("bic"), QStringLiteral("BYLADEM1001")},
                              {QStringLiteral("jobs"), jobs}}}}};
}

int rowOf(const KvAccountOrdersStockGuiCtrl& pane, const QString& id) {
  for (int i = 0; i < pane.rows().size(); ++i)
    if (!pane.rows()[i].isHeader() && KvHeldOrder::identification(pane.rows()[i].order) == id)
      return i;
  return -1;
}

// Deletes the order through the pane as the user would: the first TAN method of the chooser,
// the TAN typed into the sheet's prompt, the sheet closed on success.
void deleteThroughThePane(KvAccountOrdersStockGuiCtrl& pane, const QString& id) {
  const int row = rowOf(pane, id);
  ASSERT_GE(row, 0) << id.toStdString();
  pane.deleteOrderElement(pane.rows()[row].order);
  KvMultiPopUpAlert* chooser = pane.selectTanMethodAlert();
  ASSERT_TRUE(chooser);
  KvMenuItem* method = chooser->popUpButtonAtIndex(0)->selectedItem();
  ASSERT_TRUE(method);
  pane.alertDidCloseWithResult(*chooser, 0, QVariantList{method->data()}, QVariant());
  KvHbciJobProgressSheet* sheet = pane.jobProgressSheet();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(jobsRunUntil(
      [&] { return sheet->progressView() && sheet->progressView()->waitingForTanInput(); }));
  KvTextField* field = sheet->progressView()->tanChallengeView()->tanTextField();
  field->focusWithCaret(0);
  ASSERT_TRUE(field->currentEditor());
  QTest::keyClicks(field->currentEditor(), kTan);
  sheet->progressView()->tanChallengeView()->submitBtnClicked();
  ASSERT_TRUE(jobsRunUntil([&] {
    return !visibleWindowsShowing(kvp::tr("_HBCI_JOB_SUCCESSFUL")).isEmpty() ||
           !pane.jobProgressSheet();
  }));
  if (pane.jobProgressSheet()) pane.jobProgressSheet()->close();
}

TEST(OrdersBankEndToEnd, DeletedOrdersLeaveTheReloadedLists) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank(heldOrdersBank());
  ASSERT_GT(bank.port, 0);
  QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      KvCDatabaseManager::kOpenLastDatabaseKey);
  KvAppServices::installServices();
  KvOsxAppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  KvCDatabaseManager* databases = delegate.mainAppManager()->theDatabaseManager();
  const QUrl url = databases->createNewDatabaseWithName(QStringLiteral("Held orders"));
  ASSERT_TRUE(databases->openDatabaseAtURL(url));
  KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
  ASSERT_TRUE(db);
  KvErrorPtr passwordError;
  ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(kPassword, QString(), &passwordError));
  KavaroHBCIController& hbci = KavaroHBCIController::defaultHBCIController();
  hbci.installBackend(std::make_shared<KvHBCIJobsControllerBackend>(
      bank.trusting(), std::make_shared<KvHBCIFileCacheDataController>(20ms)));
  hbci.registerContextKeyWithSavePath(db->contextKey(), dir.filePath(QStringLiteral("hbci")));
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
  ASSERT_TRUE(accounts && online);
  const QString pinAccount = KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
      QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  ASSERT_FALSE(KvPasswordController::savePasswordKeyChainServiceKeyChainAccount(
      kPin, KvKeychainController::hbciPinServiceName(), pinAccount));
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
    const auto id =
        online->startGettingAccountInformationsForTargetPINError(provider, target, kPin, &error);
    ASSERT_TRUE(id);
    ASSERT_TRUE(jobsRunUntil([&] { return target->ends(*id) > 0; }));
  }
  ASSERT_TRUE(db->saveChanges(nullptr));
  ASSERT_TRUE(online->isHBCIJobSupportedForAccount(QStringLiteral("HKCSL"), account));

  auto* controller = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
  ASSERT_TRUE(controller);
  db->setLastRunningSetupVersion(2);
  controller->showOpenDatabaseMainGUI(db);
  controller->openAccountGui(nullptr);
  auto* finances =
      dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(finances);
  finances->selectElements({account});
  ASSERT_TRUE(KvTransactionListOnlineServices::installed()->offersStockOrdersForAccount(account));
  KvTransactionListOnlineServices::installed()->showStockOrders(db);
  auto* pane = dynamic_cast<KvAccountOrdersStockGuiCtrl*>(finances->currentContentCtrl());
  ASSERT_TRUE(pane);
  // The automatic load: both SEPA lists of the account, one PIN (from the keychain).
  ASSERT_TRUE(jobsRunUntil([&] { return rowOf(*pane, "D-7") >= 0 && rowOf(*pane, "T-2") >= 0; }));
  EXPECT_GE(rowOf(*pane, "T-1"), 0);
  EXPECT_TRUE(account->cached_HBCI_SepaDateBasedTransactions.has_value());

  deleteThroughThePane(*pane, QStringLiteral("T-1"));
  ASSERT_TRUE(jobsRunUntil([&] {
    return rowOf(*pane, "T-1") < 0 && rowOf(*pane, "T-2") >= 0 && rowOf(*pane, "D-7") >= 0;
  }));
  deleteThroughThePane(*pane, QStringLiteral("D-7"));
  ASSERT_TRUE(jobsRunUntil([&] { return rowOf(*pane, "D-7") < 0 && rowOf(*pane, "T-2") >= 0; }))
      << bank.requestLines().join(QStringLiteral(" | ")).toStdString();

  // The bank's record: each delete names its order and carries the order's document.
  QStringList deletes;
  for (const QJsonValue& entry : bank.records()) {
    const QString request = entry.toObject().value(QStringLiteral("request")).toString();
    for (const char* code : {"HKCSL", "HKCDL"})
      if (request.contains(QLatin1String("'") + QLatin1String(code) + QLatin1String(":")))
        deletes << QString::fromLatin1(code) +
                       (request.contains(QStringLiteral("T-1")) ? " T-1" : "") +
                       (request.contains(QStringLiteral("D-7")) ? " D-7" : "");
  }
  EXPECT_TRUE(deletes.contains(QStringLiteral("HKCSL T-1"))) << deletes.join(", ").toStdString();
  EXPECT_TRUE(deletes.contains(QStringLiteral("HKCDL D-7"))) << deletes.join(", ").toStdString();
  for (int n = 1; QFile::exists(bank.record() + QStringLiteral(".pain%1.xml").arg(n)); ++n) {
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"),
                  {QStringLiteral("--noout"), QStringLiteral("--schema"),
                   QStringLiteral("resources/SEPA_XML_Schemata/pain.001.003.03.xsd"),
                   bank.record() + QStringLiteral(".pain%1.xml").arg(n)});
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
  }

  KvKeychainController::deletePasswordForServiceAccount(KvKeychainController::hbciPinServiceName(),
                                                        pinAccount);
  hbci.cancelAllJobs();
  db->waitForCryptAndSyncThread();
  delegate.terminate();
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  hbci.installBackend(nullptr);
}

}  // namespace
