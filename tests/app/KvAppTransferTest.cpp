// A SEPA transfer end to end: the application's services, the real database window on a database
// opened with a password, an account connected to the loopback FinTS test bank, the transaction
// list's transfer item, the payment-order window typed into, the TAN typed into its prompt, the
// success alert without the TAN, and the bank's recorded pain.001 checked by xmllint and read
// by hbci4java.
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
#include "KvAmountEditorView.h"
#include "KvAppServices.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvOsxAppDelegate.h"
#include "UserDefaults.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCUserDialogManager.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHbciProgressView.h"
#include "KvHbciTANChallengeView.h"
#include "KvHbciTransferView.h"
#include "KvKeychainController.h"
#include "KvMultiPartTextField.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxFieldEditor.h"
#include "KvPasswordController.h"
#include "KvTextField.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "Localization.h"

using namespace std::chrono_literals;

namespace {

const QString kPassword = QStringLiteral("Tr0ub4dor&3");
const QString kPin = QStringLiteral("Pa:5?");
const QString kTan = QStringLiteral("T+4'1");

template <class T>
T* shownChild() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (QWidget* child : top->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(child); found && child->isVisibleTo(top)) return found;
  }
  return nullptr;
}

void typeInto(KvTextField* field, const QString& text) {
  field->focusWithCaret(int(field->text().size()));
  ASSERT_TRUE(field->currentEditor());
  QTest::keyClicks(field->currentEditor(), text);
}

TEST(KvAppTransferTest, TypedSepaTransferFromTheTransactionListReachesTheBank) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      KvCDatabaseManager::kOpenLastDatabaseKey);
  KvAppServices::installServices();
  KvOsxAppDelegate delegate;
  delegate.applicationDidFinishLaunching();
  KvCDatabaseManager* databases = delegate.mainAppManager()->theDatabaseManager();
  const QUrl url = databases->createNewDatabaseWithName(QStringLiteral("Household"));
  ASSERT_TRUE(databases->openDatabaseAtURL(url));
  KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
  ASSERT_TRUE(db);
  KvErrorPtr passwordError;
  ASSERT_TRUE(db->setNewPasswordWithOldPasswordError(kPassword, QString(), &passwordError));
  // The application's FinTS front end, trusting the test bank's certificate authority.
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

  auto* controller = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
  ASSERT_TRUE(controller);
  // Past the first-run set-up, to the finances and the account's transaction list.
  db->setLastRunningSetupVersion(2);
  controller->showOpenDatabaseMainGUI(db);
  controller->openAccountGui(nullptr);
  auto* finances =
      dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
  ASSERT_TRUE(finances);
  finances->selectElements({account});
  auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(finances->currentContentCtrl());
  ASSERT_TRUE(pane) << (finances->currentContentCtrl() ? "another pane" : "no pane");
  KvTransactionListGuiCtrl* list = pane->transactionListGuiCtrl();
  ASSERT_TRUE(list);
  // The bank offers a transfer for the account: the list offers its transfer item.
  EXPECT_TRUE(list->accountSupportsTransfer(account));
  list->hbciActionTransferal(account, nullptr);
  KvHbciTransferView* form = nullptr;
  ASSERT_TRUE(jobsRunUntil([&] { return (form = shownChild<KvHbciTransferView>()) != nullptr; }));
  EXPECT_EQ(form->window()->windowTitle(), kvp::tr("_HBCI_SEPA_TRANSFER"));

  typeInto(form->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
  typeInto(form->ibanTextField(), QStringLiteral("DE88100900001234567892"));
  form->bicTextField()->setText(QString());
  typeInto(form->bicTextField(), QStringLiteral("BEVODEBBXXX"));
  form->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"12.34"));
  typeInto(form->verwendungszweckTextFields().first(), QStringLiteral("Rechnung 42"));
  form->submitButtonPressed();

  KvHbciProgressView* progress = nullptr;
  ASSERT_TRUE(jobsRunUntil([&] {
    progress = shownChild<KvHbciProgressView>();
    return progress && progress->waitingForTanInput();
  }));
  typeInto(progress->tanChallengeView()->tanTextField(), kTan);
  progress->tanChallengeView()->submitBtnClicked();
  QList<QWidget*> alerts;
  ASSERT_TRUE(jobsRunUntil([&] {
    alerts = visibleWindowsShowing(kvp::tr("_HBCI_JOB_SUCCESSFUL"));
    return !alerts.isEmpty();
  }));
  EXPECT_TRUE(shownTexts(alerts.first()).contains(kvp::tr("_HBCI_USED_TAN")));
  EXPECT_FALSE(shownTexts(alerts.first()).contains(kTan));

  const QString pain = bank.record() + QStringLiteral(".pain1.xml");
  ASSERT_TRUE(QFile::exists(pain));
  QProcess xmllint;
  xmllint.start(QStringLiteral("xmllint"),
                {QStringLiteral("--noout"), QStringLiteral("--schema"),
                 QStringLiteral("resources/SEPA_XML_Schemata/pain.001.003.03.xsd"), pain});
  ASSERT_TRUE(xmllint.waitForFinished(60000));
  EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAllStandardError().toStdString();
  QFile file(pain);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QString xml = QString::fromUtf8(file.readAll());
  for (const char* part :
       {"<Nm>Erika Mustermann</Nm>", "<IBAN>DE88100900001234567892</IBAN>",
        "<BIC>BEVODEBBXXX</BIC>", ">12.34</InstdAmt>", "<Ustrd>Rechnung 42</Ustrd>"})
    EXPECT_TRUE(xml.contains(QString::fromLatin1(part))) << part;

  // hbci4java's SEPA parser reads the same values (where it is installed).
  const QMap<QString, QString> read = hbci4javaReadsPain(pain);
  if (!read.isEmpty()) {
    EXPECT_EQ(read.value(QStringLiteral("dst.name")), QStringLiteral("Erika Mustermann"));
    EXPECT_EQ(read.value(QStringLiteral("dst.iban")), QStringLiteral("DE88100900001234567892"));
    EXPECT_EQ(read.value(QStringLiteral("dst.bic")), QStringLiteral("BEVODEBBXXX"));
    EXPECT_EQ(read.value(QStringLiteral("value")), QStringLiteral("12.34"));
    EXPECT_EQ(read.value(QStringLiteral("usage")), QStringLiteral("Rechnung 42"));
  }

  if (KvButton* close = buttonTitled(alerts.first(), kvp::tr("_CLOSE"))) close->click();
  EXPECT_TRUE(jobsRunUntil([&] { return !shownChild<KvHbciTransferView>(); }));

  KvKeychainController::deletePasswordForServiceAccount(KvKeychainController::hbciPinServiceName(),
                                                        pinAccount);
  hbci.cancelAllJobs();
  db->waitForCryptAndSyncThread();
  delegate.terminate();
  EXPECT_EQ(databases->countOfOpenDatabases(), 0u);
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  hbci.installBackend(nullptr);
}

}  // namespace
