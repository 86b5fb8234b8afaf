// The widget program's library beside the application, end to end: the application connects an
// account to the loopback FinTS test bank, syncs it once and shows it in the widget; the widget
// lists it with the application's balance, refreshes it past the hourly limit from the bank's
// newer statement and hands a double-clicked account back to the application.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "CommunicatorTestSupport.h"
#include "JobsTestBank.h"
#include "KavaroHBCIController.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "AppTestDatabase.h"
#include "KvAppServices.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDatabaseManager.h"
#include "KvCMainAppManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCWidgetAccountFiles.h"
#include "KvFunctionBarButton.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvKeychainController.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvWAccountChangesView.h"
#include "KvWAccountRowView.h"
#include "KvWAccountView.h"
#include "KvWidgetLauncher.h"
#include "KvWidgetOnlineManager.h"
#include "TestEnvironment.h"
#include "TodayViewController.h"
#include "UserDefaults.h"

namespace {

const QString kPassword = QStringLiteral("Girokonto 2026!");
// The PIN contains a colon and a question mark, which FinTS uses as separator and escape
// character, so it reaches the bank intact only if the message writer escapes them.
const QString kPin = QStringLiteral("Pa:5?");
using Files = KvCWidgetAccountFiles;

// Notes the arguments in the caller's list instead of starting a program, and reports success. The
// list must outlive the launcher; the fixture ensures this by declaring launches before widget,
// since members are destroyed in reverse order.
class RecordingLauncher : public KvWidgetLauncher {
 public:
  explicit RecordingLauncher(QList<QStringList>* calls) : calls_(calls) {}
  bool startKavaroWithArguments(const QStringList& arguments) override {
    calls_->append(arguments);
    return true;
  }

 private:
  QList<QStringList>* calls_;  // not owned
};

// Every booking of the bank's statement on today's date: the first bank books 3 (and sends one
// of them twice), the second 5 (one twice) with a new balance.
QJsonObject statementOfToday(int bookings, const char* balance) {
  const QString today = QDateTime::currentDateTimeUtc().date().toString("yyyyMMdd");
  return QJsonObject{{"mt940_size", bookings},
                     {"mt940_args", QJsonArray{"--days", "1", "--end", today}},
                     {"balance", balance}};
}

// Runs the application and the widget in one process. They meet in the account file, which the
// application writes and the widget reads, and in the keychain items they share.
class AppWidgetTest : public testing::Test {
 protected:
  // Folders and the remembered database are cleared before the launch, so that the application
  // cannot start on what an earlier run left. A failed assertion here skips the test body, but
  // TearDown still runs.
  void SetUp() override {
    ASSERT_GT(bank->port, 0) << "the test bank did not start";
    // Both programs name the shared keychain items after the application.
    KvKeychainController::setServiceProgramName(QStringLiteral("Kavaro"));
    QDir(KvCMainAppManager::basisFolderURL().toLocalFile()).removeRecursively();
    QDir(Files::accountsFolderPath()).removeRecursively();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManager::kOpenLastDatabaseKey);
    kvtest::useTestScreenFrames();
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    trust(*bank);
    db = kvtest::openNewProtectedDatabase(databases, QStringLiteral("Widget Base"), kPassword, url);
    ASSERT_TRUE(db);
    QTest::qWait(400);
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    ASSERT_TRUE(accounts && online);
  }
  void TearDown() override {
    // The widget goes first: its manager's clock refers to a local variable of the test body,
    // which no longer exists here, so no later step may set the widget working again.
    widget.reset();
    KavaroHBCIController::defaultHBCIController().cancelAllJobs();
    kvtest::quitApplication(delegate);
    // Objects released with deleteLater() normally wait for the event loop; this deletes them now,
    // before the next test starts.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    // The PIN is deleted while the program name from SetUp still holds, so that the service name
    // is the one it was stored under.
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), pinAccount());
    KvKeychainController::setServiceProgramName(QString());
  }
  static void trust(const JobsTestBank& testBank) {
    KavaroHBCIController& facade = KavaroHBCIController::defaultHBCIController();
    const auto installed = std::dynamic_pointer_cast<KvHBCIJobsControllerBackend>(facade.backend());
    ASSERT_TRUE(installed);
    // The new backend accepts the given bank but takes over the cache of the installed one, so
    // what was learnt before a change of bank is kept. Each new bank needs its own call before the
    // first request to it.
    facade.installBackend(
        std::make_shared<KvHBCIJobsControllerBackend>(testBank.trusting(), installed->cache()));
  }
  // User, bank code and country must equal those that connectedAccount() gives the provider;
  // otherwise the stored PIN belongs to another login.
  static QString pinAccount() {
    return KvKeychainController::keychainAccountStringForUserIDBankIDCountryID(
        QStringLiteral("user1"), QStringLiteral("12030000"), QStringLiteral("280"));
  }
  // Creates provider and account, links them and fetches the account information, returning only
  // when that job has ended. It also sets the fixture's provider, which the test needs later to
  // change the server address. Returns null if the job could not be started.
  KvCDAccount* connectedAccount() {
    provider = online->addNewHBCIProvider();
    online->changeBankIdFor(QStringLiteral("12030000"), provider);
    online->changeUserIdFor(QStringLiteral("user1"), provider);
    online->changeCustomerIdFor(QStringLiteral("user1"), provider);
    online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank->port),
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
    // EXPECT is used throughout this method because the ASSERT macros return without a value,
    // which a function with a result does not allow.
    EXPECT_FALSE(connectError);
    if (account->online_relation()) account->online_relation()->setAuto_load_time_interval(0);
    const auto target = std::make_shared<commtest::HBCITarget>();
    KvErrorPtr error;
    const auto id = online->startGettingAccountInformationsForTargetPINError(
        provider, target, kvp::SecureBuffer(kPin), &error);
    EXPECT_TRUE(id);
    // Without an id there is no job to wait for, and the lambda below would dereference an empty
    // result.
    if (!id) return nullptr;
    EXPECT_TRUE(jobsRunUntil([&] { return target->ends(*id) > 0; }));
    return account;
  }
  // Each call also switches the window to the accounts section, so it changes what is shown and is
  // not a mere lookup. Null means that the window or the section is of another type.
  KvAccountsSectionGuiCtrl* accountsSection() {
    auto* window = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
    if (!window) return nullptr;
    window->openAccountGui(nullptr);
    return dynamic_cast<KvAccountsSectionGuiCtrl*>(window->currentSectionGuiController());
  }
  // The application's update button of the account, as the user clicks it.
  void syncOnce(KvCDAccount* account) {
    KvAccountsSectionGuiCtrl* section = accountsSection();
    ASSERT_TRUE(section);
    section->selectElement(account);
    // Lets work queued by the selection run before the section is asked for the pane that belongs
    // to the account.
    QCoreApplication::processEvents();
    auto* pane = dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl());
    ASSERT_TRUE(pane && pane->transactionListGuiCtrl());
    KvFunctionBarButton* update =
        pane->transactionListGuiCtrl()->transactionListCtrl()->onlineSyncButton();
    ASSERT_TRUE(update);
    QTest::mouseClick(update, Qt::LeftButton);
    // The import date is needed because "not importing" is also true before the import has begun;
    // the second check keeps the test from going on while it still runs. This works for an
    // account's first import only, as afterwards the date is already valid.
    ASSERT_TRUE(jobsRunUntil([&] {
      return account->online_relation() &&
             account->online_relation()->dateValue(QStringLiteral("last_import_date")).isValid() &&
             !online->isImportingForAccount(account);
    }));
  }

  // Built with the fixture, so the port is known before SetUp runs. The test replaces it later to
  // play a bank with newer bookings.
  std::unique_ptr<JobsTestBank> bank =
      std::make_unique<JobsTestBank>(statementOfToday(3, "1234,56"));
  QTemporaryDir widgetDocuments;
  std::unique_ptr<KvOsxAppDelegate> delegate;
  // These plain pointers lead into the running application and are not deleted here; they must not
  // be used after quitApplication().
  KvCDatabaseManager* databases = nullptr;
  QUrl url;
  KvCOpenDatabaseManager* db = nullptr;
  KvCAccountsManager* accounts = nullptr;
  KvCOnlineManager* online = nullptr;
  KvCDHBCIProvider* provider = nullptr;
  QList<QStringList> launches;
  std::unique_ptr<TodayViewController> widget;
};

TEST_F(AppWidgetTest, TheWidgetShowsRefreshesAndHandsBackTheApplicationsAccount) {
  // The service name is written out so that the test pins the name both programs have to agree on.
  // TearDown deletes the item through hbciPinServiceName(), which must give the same text.
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
      QStringLiteral("Kavaro: HBCI-PIN"), pinAccount(), kPin));
  KvCDAccount* account = connectedAccount();
  ASSERT_TRUE(account);
  ASSERT_NO_FATAL_FAILURE(syncOnce(account));
  ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(account));
  // This is a toggle: a second call would switch the balance off again, and the row checked below
  // would lack it.
  ASSERT_TRUE(accounts->toggleAccountBalanceForAccount(account));
  // Writes the widget's data at once, so that the file can be read back just below.
  accounts->performUpdatesForWidgetNow();
  const QString syncID = account->sync_unique_id();

  // The file carries what the widget's refresh needs, the first TAN method among it.
  const auto record = Files::loadAccountInformation(syncID, Files::existingWidgetFilePassword());
  ASSERT_TRUE(record);
  // A missing key yields an empty map here, so an incomplete file fails the checks below instead
  // of crashing the test.
  const QVariantMap relation = record->value(Files::kOnlineRelation).toMap();
  const QVariantMap fints = relation.value(Files::kOnlineProvider).toMap();
  EXPECT_EQ(fints.value(Files::kUPDTANMethod).toLongLong(), 942);
  // Presence is checked separately because a missing key would also read as 0 in the next line.
  ASSERT_TRUE(fints.contains("hbci_medium"));
  EXPECT_EQ(fints.value("hbci_medium").toLongLong(), 0);
  EXPECT_FALSE(fints.value(Files::kUPDAccountID).toString().isEmpty());
  const QVariantMap appDays = record->value(Files::kDayBalanceValues).toMap();
  ASSERT_EQ(appDays.size(), 1);

  // The widget lists the account with the application's balance.
  QDateTime now = QDateTime::currentDateTimeUtc();
  widget = std::make_unique<TodayViewController>(std::make_unique<RecordingLauncher>(&launches));
  KvWidgetOnlineManager::Environment environment;
  environment.documentsFolder = widgetDocuments.path();
  // The clock is captured by reference, so adding time to the local variable later moves the
  // widget's time without any waiting.
  environment.now = [&now] { return now; };
  // The manager is installed before awakeFromNib(), so the widget starts with the temporary folder
  // and the test's clock.
  widget->setWidgetOnlineManager(std::make_unique<KvWidgetOnlineManager>(environment));
  widget->awakeFromNib();
  widget->widgetPerformUpdate();
  // This pointer is used again after the file is reloaded and the balance refreshed, so the widget
  // has to update the row in place and not build a new one.
  KvWAccountRowView* row = widget->accountRowViewForAccountIdentifier(syncID);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->accountTitle(), "Giro");
  EXPECT_EQ(row->accountView()->balanceText(), QString::fromUtf8("1234.56 \u20AC"));
  // Within the hour after the application's import the widget asks the bank nothing.
  const qsizetype requests = bank->records().size();
  widget->startPendingOnlineJobs();
  // Nothing signals that a request was not made, so the test gives the event loop a fixed time and
  // then compares the counts.
  QTest::qWait(200);
  EXPECT_EQ(bank->records().size(), requests);

  // The bank has booked two more and reports a new balance; the application's provider follows
  // the bank to its new address and rewrites the file.
  bank = std::make_unique<JobsTestBank>(statementOfToday(5, "1300,00"));
  ASSERT_GT(bank->port, 0);
  trust(*bank);
  online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(bank->port),
                             provider);
  ASSERT_TRUE(accounts->updateAccountInTodayExtensionWithKeyPath(account, QString()));
  // The widget's watch reloads the file.
  const QString newServer = QStringLiteral("https://localhost:%1/fints").arg(bank->port);
  // The clock may move only after the widget has seen the new address; a refresh started earlier
  // would go to the bank that no longer exists.
  ASSERT_TRUE(kvtest::waitUntil([&] {
    const auto cached = widget->accountInformationForAccountIdentifier(syncID);
    return cached && cached->value(Files::kOnlineRelation)
                             .toMap()
                             .value(Files::kOnlineProvider)
                             .toMap()
                             .value("server_url") == newServer;
  }));
  // Two hours, 7200 seconds, put the application's import safely beyond the one-hour limit, so the
  // same call that asked nothing before now has to reach the bank.
  now = now.addSecs(2 * 3600);
  widget->startPendingOnlineJobs();
  ASSERT_TRUE(jobsRunUntil(
      [&] { return row->accountView()->balanceText() == QString::fromUtf8("1300.00 \u20AC"); },
      20000))
      << row->accountView()->balanceText().toStdString() << " requests "
      << bank->requestLines().join(" | ").toStdString() << " running "
      << widget->widgetOnlineManager()->runningJobCount() << " file "
      << widget->widgetOnlineManager()->widgetOnlineFileForAccountSyncID(syncID).has_value();
  // The bank now has 5 bookings and the application had imported 3, so 5 - 3 = 2 are new. The
  // booking that is sent twice must not raise the number.
  EXPECT_EQ(row->accountView()->accountUpdatesLabel()->text(), "2 new");

  // A double click hands the account to the application, which shows it.
  QTest::mouseDClick(row, Qt::LeftButton, Qt::NoModifier, QPoint(100, 25));
  ASSERT_EQ(launches.size(), 1);
  const QString database = record->value(Files::kDatabase).toString();
  // The database is percent-encoded so that the slash before the sync id stays the only separator:
  // "/a b" would become "%2Fa%20b".
  EXPECT_EQ(launches.first(), QStringList{Files::kWidgetCallPrefix +
                                          QUrl::toPercentEncoding(database) + "/" + syncID});
  KvAccountsSectionGuiCtrl* section = accountsSection();
  ASSERT_TRUE(section);
  // The account is still selected from syncOnce(), so the selection is emptied first; otherwise
  // the check below would pass without the arguments having any effect.
  section->selectElement(KvOrganizerElement());
  delegate->handleArguments(launches.first(), true);
  ASSERT_TRUE(kvtest::waitUntil([&] {
    return accountsSection() &&
           accountsSection()->selectedElements() == QList<kvp::ManagedObject*>{account};
  }));
}

}  // namespace
