// A termination request (SIGTERM, as a logout or `timeout` sends it) that arrives while a dialog is
// up: the application's services and real windows run the event loop as the program does, with
// its wiring of SIGTERM and of a granted quit. The dialog is cancelled, the program quits with the
// save of every quit, and the event loop ends.
#include "../gui/import/ImportSheetTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "AppBankTestSupport.h"
#include "AppTestDatabase.h"
#include "AppWindowTestSupport.h"
#include "BankingTestSupport.h"
#include "JobsTestBank.h"
#include "KvAmountEditorView.h"
#include "KvAlert.h"
#include "KvHBCIAdministrationJobGuiCtrl.h"
#include "KvHbciJobProgressSheet.h"
#include "KvHbciProgressView.h"
#include "KvMultiPopUpAlert.h"
#include "KvOsxDBWindow.h"
#include "KvHbciTransferView.h"
#include "KvMultiPartTextField.h"
#include "KvTextField.h"
#include "KvTransactionListGuiCtrl.h"
#include "Localization.h"
#include "KvAppTerminationSignals.h"
#include "KvCOrdersInDoubt.h"
#include "KvHbciTANChallengeView.h"
#include "KvKeychainController.h"
#include "KvWorkWindow.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCImportCSVManager.h"
#include "KvImportCSVInfoCancelAcceptView.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSetupCtrl.h"
#include "KvDatabaseGuiCtrl.h"
#include "KvDBSetupPasswordCtrl.h"
#include "KvInitialSetupSectionGuiCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "FetchRequest.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineManager.h"
#include "KvOFXStatementTransaction.h"
#include "KvOsxAppDelegate.h"
#include "ManagedObjectContext.h"
#include "TestEnvironment.h"

namespace {

const QString kPassword = QStringLiteral("Termination 2026!");
constexpr int kLoopTimedOut = 99;

class AppTerminationTest : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
  }
  void TearDown() override {
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
  }

  // Runs the event loop as the program's start does: `start` on its first turn, SIGTERM once
  // `dialogUp` holds. The loop's exit code; kLoopTimedOut when it had not ended after a minute.
  int runUntilTerminated(const std::function<void()>& start, const std::function<bool()>& dialogUp,
                         int pollMs = 20) {
    KvAppTerminationSignals signals_;
    QObject::connect(&signals_, &KvAppTerminationSignals::terminateRequested, delegate.get(),
                     &KvOsxAppDelegate::terminateForSystem);
    delegate->endEventLoopOnGrantedQuit();
    bool raised = false;
    QTimer watch;
    watch.setInterval(pollMs);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (raised || !dialogUp()) return;
      raised = true;
      std::raise(SIGTERM);
    });
    watch.start();
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(kLoopTimedOut); });
    bound.start(60000);
    QTimer::singleShot(0, start);
    const int code = QCoreApplication::exec();
    EXPECT_TRUE(raised) << "the dialog never came up";
    return code;
  }

  // The database at `url` as it is on disk now.
  std::unique_ptr<KvCOpenDatabaseManager> reopened(const QUrl& url, const QString& password) {
    auto db = std::make_unique<KvCOpenDatabaseManager>(url);
    if (!db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, nullptr)) return {};
    return db;
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
};

}  // namespace

// A database is open with a change the automatic save has not written yet; another database's
// password question is up when SIGTERM arrives.
TEST_F(AppTerminationTest, SigtermDuringAPasswordQuestionQuitsWithTheSaveOfAQuit) {
  QUrl open;
  KvCOpenDatabaseManager* db =
      kvtest::openNewProtectedDatabase(databases, QStringLiteral("Open"), kPassword, open);
  ASSERT_TRUE(db);
  const QUrl locked =
      kvtest::createProtectedDatabase(databases, QStringLiteral("Locked"), kPassword);
  ASSERT_FALSE(locked.isEmpty());
  db->setAutosaveDelaysForTesting(600000, 600000);
  db->setMainCurrency(QStringLiteral("CHF"));
  db->managedObjectContext()->processPendingChanges();
  ASSERT_TRUE(db->hasChangesToSave());

  const int code = runUntilTerminated([&] { databases->openDatabaseAtURL(locked); },
                                      [] { return QApplication::activeModalWidget() != nullptr; });
  EXPECT_EQ(code, 0) << "the event loop did not end";
  EXPECT_FALSE(QApplication::activeModalWidget()) << "the question is still up";
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(open));
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(locked));
  // Later requests are no longer refused for good: the quit happened.
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(open, kPassword);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->mainCurrency(), QStringLiteral("CHF"));
}

// A new database in its set-up, whose password dialog is up when SIGTERM arrives.
TEST_F(AppTerminationTest, SigtermDuringTheSetUpQuitsWithTheSaveOfAQuit) {
  const QUrl url = databases->createNewDatabaseWithName(QStringLiteral("New"));
  ASSERT_TRUE(databases->openDatabaseAtURL(url));
  KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url);
  ASSERT_TRUE(db);
  auto* gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
  ASSERT_TRUE(gui);
  auto* section = dynamic_cast<KvInitialSetupSectionGuiCtrl*>(gui->currentSectionGuiController());
  ASSERT_TRUE(section && section->dbSetupCtrl()) << "no set-up shown";
  auto* pane = dynamic_cast<KvDBSetupPasswordCtrl*>(section->dbSetupCtrl()->currentSetupPane());
  ASSERT_TRUE(pane);
  db->setAutosaveDelaysForTesting(600000, 600000);
  db->setMainCurrency(QStringLiteral("JPY"));
  db->managedObjectContext()->processPendingChanges();
  ASSERT_TRUE(db->hasChangesToSave());

  const int code =
      runUntilTerminated([&] { QTest::mouseClick(pane->setPasswordButton(), Qt::LeftButton); },
                         [] { return QApplication::activeModalWidget() != nullptr; });
  EXPECT_EQ(code, 0) << "the event loop did not end";
  EXPECT_FALSE(QApplication::activeModalWidget()) << "the dialog is still up";
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(url, QString());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->mainCurrency(), QStringLiteral("JPY"));
  EXPECT_FALSE(after->isPasswordProtected());
}

// What a kept quit waits for, as its alert says; empty while none shows.
QString quitAwaitsAlertText() {
  const QList<QWidget*> alerts = visibleWindowsShowing(kvp::tr("_QUIT_AWAITS_TITLE"));
  return alerts.isEmpty() ? QString() : shownTexts(alerts.first());
}

// SIGTERM while a payment order waits for its TAN: the prompt is cancelled as its Cancel button
// does (no TAN goes out, the dialog with the bank ends), then the program quits with the save.
TEST_F(AppTerminationTest, SigtermDuringATanPromptEndsTheBankDialogAndQuits) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  JobsTestBank bank;
  ASSERT_GT(bank.port, 0);
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, folder.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Payments"), kPassword, QStringLiteral("Pa:5?"),
                             banked);
  ASSERT_FALSE(HasFatalFailure());
  const QUrl url = banked.db->databaseURL();
  KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
  ASSERT_TRUE(list);
  banked.db->setAutosaveDelaysForTesting(600000, 600000);
  banked.db->setMainCurrency(QStringLiteral("CHF"));
  banked.db->managedObjectContext()->processPendingChanges();

  const int code = runUntilTerminated(
      [&] {
        list->hbciActionTransferal(banked.account, nullptr);
        KvHbciTransferView* form = kvtest::shownChild<KvHbciTransferView>();
        ASSERT_TRUE(form);
        kvtest::typeInto(form->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
        kvtest::typeInto(form->ibanTextField(), QStringLiteral("DE88100900001234567892"));
        form->bicTextField()->setText(QString());
        kvtest::typeInto(form->bicTextField(), QStringLiteral("BEVODEBBXXX"));
        form->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"12.34"));
        kvtest::typeInto(form->verwendungszweckTextFields().first(), QStringLiteral("Miete"));
        QTest::mouseClick(form->submitButton(), Qt::LeftButton);
      },
      [] {
        KvHbciProgressView* progress = kvtest::shownChild<KvHbciProgressView>();
        return progress && progress->waitingForTanInput();
      });
  EXPECT_EQ(code, 0) << "the event loop did not end; bank: "
                     << bank.requestLines().join(" | ").toStdString();
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
  // The order went out, its dialog ended, and no TAN was sent.
  const QStringList lines = bank.requestLines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("HKEND"))) << lines.join(" | ").toStdString();
  EXPECT_TRUE(lines[lines.size() - 2].contains(QStringLiteral("HKCCS HKTAN")))
      << lines.join(" | ").toStdString();
  for (const QJsonValue& entry : bank.records())
    EXPECT_FALSE(entry.toObject()
                     .value(QStringLiteral("request"))
                     .toString()
                     .contains(QStringLiteral("T?+4?'1")));
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(url, kPassword);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->mainCurrency(), QStringLiteral("CHF"));
  KvKeychainController::deletePasswordForServiceAccount(KvKeychainController::hbciPinServiceName(),
                                                        banked.pinAccount);
  KavaroHBCIController::defaultHBCIController().installBackend(nullptr);
}

// The same through the sheet that runs the bank jobs outside the payment-order window (here a PIN
// change): SIGTERM while its TAN prompt is up cancels the prompt, ends the dialog with the bank
// without a TAN, and the program quits with the save.
TEST_F(AppTerminationTest, SigtermDuringTheJobSheetsTanPromptEndsTheBankDialogAndQuits) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  JobsTestBank bank(QJsonObject{
      {QStringLiteral("pin_tan_jobs"),
       QStringLiteral("HKTAN:N:HKSAL:N:HKKAZ:N:HKCCS:J:HKCSB:N:HKCDB:N:HKSPA:N:HKPAE:J")}});
  ASSERT_GT(bank.port, 0);
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, folder.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Pin change"), kPassword, QStringLiteral("Pa:5?"),
                             banked);
  ASSERT_FALSE(HasFatalFailure());
  const QUrl url = banked.db->databaseURL();
  auto* gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(banked.db->openDatabaseGuiCtrl());
  ASSERT_TRUE(gui && gui->mainWindow());
  banked.db->setAutosaveDelaysForTesting(600000, 600000);
  banked.db->setMainCurrency(QStringLiteral("CHF"));
  banked.db->managedObjectContext()->processPendingChanges();
  auto pinChange = std::make_unique<KvHBCIAdministrationJobGuiCtrl>(banked.online, banked.provider,
                                                                    banked.account);
  pinChange->setParentWindow(gui->mainWindow());
  QPointer<QObject> sheetWindow;
  // A quit's cancellation is told nobody: an alert would hold the quit until answered.
  bool alerted = false;
  QTimer alerts;
  QObject::connect(&alerts, &QTimer::timeout, [&] {
    if (!visibleWindowsShowing(kvp::tr("_HBCI_TAN_CHALLENGE_CANCELED")).isEmpty()) alerted = true;
  });
  alerts.start(5);

  const int code = runUntilTerminated(
      [&] {
        pinChange->startJobChangePIN();
        KvAlert* pins = pinChange->jobValuesAlert();
        ASSERT_TRUE(pins);
        ASSERT_TRUE(kvtest::waitUntil([&] { return pins->isShown(); }));
        for (int i = 0; i < 3; ++i)
          pins->textFields()[i]->setText(i == 0 ? QStringLiteral("Pa:5?")
                                                : QStringLiteral("Nq7#x"));
        buttonTitled(pins->window(), kvp::tr("_OK"))->click();
        KvMultiPopUpAlert* methods = pinChange->selectTanMethodAlert();
        ASSERT_TRUE(methods);
        ASSERT_TRUE(kvtest::waitUntil([&] { return methods->isShown(); }));
        buttonTitled(methods->window(), kvp::tr("_OK"))->click();
        ASSERT_TRUE(pinChange->progressSheet());
        sheetWindow = pinChange->progressSheet()->window();
      },
      [&] {
        const KvHbciJobProgressSheet* sheet = pinChange->progressSheet();
        return sheet && sheet->progressView() && sheet->progressView()->waitingForTanInput();
      });
  EXPECT_EQ(code, 0) << "the event loop did not end; bank: "
                     << bank.requestLines().join(" | ").toStdString();
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
  EXPECT_FALSE(sheetWindow && static_cast<QWidget*>(sheetWindow.data())->isVisible());
  EXPECT_FALSE(alerted) << "an alert came up during the quit";
  // The change went out, its dialog ended, and no TAN was sent.
  const QStringList lines = bank.requestLines();
  ASSERT_GE(lines.size(), 2);
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("HKEND"))) << lines.join(" | ").toStdString();
  EXPECT_TRUE(lines[lines.size() - 2].contains(QStringLiteral("HKPAE HKTAN")))
      << lines.join(" | ").toStdString();
  for (const QJsonValue& entry : bank.records())
    EXPECT_FALSE(entry.toObject()
                     .value(QStringLiteral("request"))
                     .toString()
                     .contains(QStringLiteral("T?+4?'1")));
  pinChange.reset();
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(url, kPassword);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->mainCurrency(), QStringLiteral("CHF"));
  KvKeychainController::deletePasswordForServiceAccount(KvKeychainController::hbciPinServiceName(),
                                                        banked.pinAccount);
  KavaroHBCIController::defaultHBCIController().installBackend(nullptr);
}

// SIGTERM right after a save, while the encryption of its files runs: the quit waits for it,
// says so, and then happens with the save of every quit.
TEST_F(AppTerminationTest, SigtermRightAfterASaveQuitsOnceTheEncryptionHasEnded) {
  QUrl url;
  KvCOpenDatabaseManager* db =
      kvtest::openNewProtectedDatabase(databases, QStringLiteral("Saved"), kPassword, url);
  ASSERT_TRUE(db);
  db->setAutosaveDelaysForTesting(600000, 600000);
  // Attachments waiting for their encrypted copies keep the encryption busy for a while.
  const QString media = QDir(url.toLocalFile()).filePath(QStringLiteral("QuitMedia"));
  ASSERT_TRUE(QDir().mkpath(media));
  const QByteArray block(32 * 1024 * 1024, 'k');
  for (int i = 0; i < 8; ++i) {
    const QString path = QDir(media).filePath(QStringLiteral("file%1.bin").arg(i));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(block), block.size());
    file.close();
    db->registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(path, true,
                                                                         QStringLiteral("media"));
  }
  db->setMainCurrency(QStringLiteral("NOK"));
  db->managedObjectContext()->processPendingChanges();
  // What the kept quit told, while it waited.
  QString told;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (told.isEmpty()) told = quitAwaitsAlertText();
  });
  watch.start(10);
  const int code = runUntilTerminated([&] { ASSERT_TRUE(db->saveChanges(nullptr)); },
                                      [&] { return db->isCryptAndSyncThreadRunning(); });
  EXPECT_EQ(code, 0) << "the event loop did not end";
  EXPECT_TRUE(told.contains(kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE_OPERATIONS_PENDING")))
      << told.toStdString();
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(url, kPassword);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->mainCurrency(), QStringLiteral("NOK"));
}

// A save that fails at quit (the store's journal cannot be made) keeps the program open with its
// alert and the change; once the save can succeed, the next quit writes it.
TEST_F(AppTerminationTest, ASaveThatFailsAtQuitKeepsTheProgramOpen) {
  QUrl url;
  KvCOpenDatabaseManager* db =
      kvtest::openNewProtectedDatabase(databases, QStringLiteral("Blocked"), kPassword, url);
  ASSERT_TRUE(db);
  db->setAutosaveDelaysForTesting(600000, 600000);
  db->waitForCryptAndSyncThread();
  db->setMainCurrency(QStringLiteral("SEK"));
  db->managedObjectContext()->processPendingChanges();
  ASSERT_TRUE(db->hasChangesToSave());
  // A folder where the store's journal would go: no save can begin, whoever runs the program.
  const QString journal = db->databaseStoreFileURL().toLocalFile() + QStringLiteral("-journal");
  ASSERT_TRUE(QDir().mkpath(journal));
  bool quit = false;
  QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, [&] { quit = true; });
  KvAppTerminationSignals signals_;
  QObject::connect(&signals_, &KvAppTerminationSignals::terminateRequested, delegate.get(),
                   &KvOsxAppDelegate::terminateForSystem);
  const int alertsBefore = int(kvtest::visibleAlertWindows().size());
  std::raise(SIGTERM);
  ASSERT_TRUE(kvtest::waitUntil(
      [&] { return quit || int(kvtest::visibleAlertWindows().size()) > alertsBefore; }));
  EXPECT_FALSE(quit) << "the program quit past the failed save";
  ASSERT_TRUE(databases->isDatabaseOpenAtURL(url));
  EXPECT_TRUE(db->hasChangesToSave());
  EXPECT_TRUE(db->openDatabaseGuiCtrl());
  for (QWidget* alert : kvtest::visibleAlertWindows()) alert->close();

  ASSERT_TRUE(QDir(journal).removeRecursively());
  std::raise(SIGTERM);
  ASSERT_TRUE(kvtest::waitUntil([&] { return quit; }));
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(url, kPassword);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->mainCurrency(), QStringLiteral("SEK"));
}

namespace {

// `count` debits of a bank statement, ten minutes apart.
QList<std::shared_ptr<KvOFXStatementTransaction>> statementTransactions(int count) {
  QList<std::shared_ptr<KvOFXStatementTransaction>> transactions;
  const QDateTime first(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
  for (int i = 0; i < count; ++i)
    transactions << std::make_shared<KvOFXStatementTransaction>(QVariantMap{
        {"TRNTYPE", "DEBIT"},
        {"DTPOSTED", first.addSecs(i * 600).toString("yyyyMMddHHmmss")},
        {"TRNAMT", QStringLiteral("-%1.%2").arg(1 + i % 50).arg(i % 100, 2, 10, QLatin1Char('0'))},
        {"FITID", QStringLiteral("Q%1").arg(i)},
        {"NAME", QStringLiteral("Payee %1").arg(i)}});
  return transactions;
}

}  // namespace

// SIGTERM while transactions are written into the database by the import queue the bank's
// statements go through: the quit waits for the import's end, says so, and then happens with
// every transaction saved.
TEST_F(AppTerminationTest, SigtermDuringAnImportQuitsOnceTheImportHasEnded) {
  QUrl url;
  KvCOpenDatabaseManager* db =
      kvtest::openNewProtectedDatabase(databases, QStringLiteral("Imported"), kPassword, url);
  ASSERT_TRUE(db);
  db->setAutosaveDelaysForTesting(600000, 600000);
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
  ASSERT_TRUE(accounts && online);
  KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
  giro->setTitle(QStringLiteral("Giro"));
  giro->setCurrency(QStringLiteral("EUR"));
  db->managedObjectContext()->processPendingChanges();
  KvCOnlineAccountSyncManager* sync = online->onlineAccountSyncManager();
  ASSERT_TRUE(sync);
  // Enough transactions for many of the import's time-bounded turns.
  constexpr int kCount = 3000;
  const QList<std::shared_ptr<KvOFXStatementTransaction>> transactions =
      statementTransactions(kCount);
  QString told;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (told.isEmpty()) told = quitAwaitsAlertText();
  });
  watch.start(10);
  const int code = runUntilTerminated(
      [&] {
        sync->importOFXTransactionsFromFileImportToAccountWithImportSettings(transactions, giro,
                                                                             std::nullopt);
      },
      [&] { return sync->isImportingTransactionsOrOtherData(); });
  EXPECT_EQ(code, 0) << "the event loop did not end";
  EXPECT_TRUE(told.contains(kvp::tr("_DB_MANAGER_ERROR_CLOSE_DATABASE_IMPORT_IN_PROGRESS")))
      << told.toStdString();
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(url, kPassword);
  ASSERT_TRUE(after);
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  EXPECT_EQ(after->managedObjectContext()
                ->executeFetchRequest(request)
                .value_or(QList<kvp::ManagedObject*>())
                .size(),
            kCount);
}

namespace {

// A file of `rows` bookings "day;amount;title" in German number format with a header line.
QByteArray bookingsFile(int rows) {
  QByteArray bytes = "Buchungstag;Betrag;Verwendungszweck\n";
  for (int row = 1; row <= rows; ++row)
    bytes += QStringLiteral("%1;-%2,%3;Posten %4\n")
                 .arg(QDate(2026, 1, 1).addDays(row % 300).toString(QStringLiteral("dd.MM.yyyy")))
                 .arg(1 + row % 90)
                 .arg(row % 100, 2, 10, QLatin1Char('0'))
                 .arg(row)
                 .toUtf8();
  return bytes;
}

qsizetype entryCount(KvCOpenDatabaseManager& db) {
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  qsizetype count = 0;
  for (kvp::ManagedObject* object :
       db.managedObjectContext()->executeFetchRequest(request).value_or(
           QList<kvp::ManagedObject*>()))
    if (!object->isDeleted()) ++count;
  return count;
}

}  // namespace

// SIGTERM at several moments of a CSV import accepted in its sheet (right after Accept, after a
// few of its batches, past its middle): the quit waits for the import, the program ends with
// exit code 0, and the database holds every row of the file, never a part nor none.
class AppTerminationDuringFileImportTest : public AppTerminationTest,
                                           public testing::WithParamInterface<int> {};

TEST_P(AppTerminationDuringFileImportTest, SigtermWaitsForEveryRowOfTheFile) {
  constexpr int kRows = 1500;  // fifteen batches, each created on a turn of its own
  const int batchesBeforeSigterm = GetParam();
  QUrl url;
  KvCOpenDatabaseManager* db =
      kvtest::openNewProtectedDatabase(databases, QStringLiteral("Bookings"), kPassword, url);
  ASSERT_TRUE(db);
  db->setLastRunningSetupVersion(2);
  auto* gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
  ASSERT_TRUE(gui);
  gui->showOpenDatabaseMainGUI(db);
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  ASSERT_TRUE(accounts);
  KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
  giro->setTitle(QStringLiteral("Giro"));
  giro->setCurrency(QStringLiteral("EUR"));
  db->managedObjectContext()->processPendingChanges();
  ASSERT_TRUE(db->saveChanges(nullptr));
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString path = folder.filePath(QStringLiteral("umsaetze.csv"));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bookingsFile(kRows));
  }
  // The sheet as the account selection leaves it, the columns chosen by header clicks.
  ASSERT_TRUE(
      db->startImportFromURLForAccount(KvCImportQueue::CSV, QUrl::fromLocalFile(path), giro));
  ASSERT_TRUE(importsheettest::waitFor([&] { return importsheettest::csvSheetOf(gui); }, 30000));
  KvImportCSVGuiCtrl* sheet = importsheettest::csvSheetOf(gui);
  importsheettest::assignColumns(*sheet);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(sheet->infoCancelAcceptView()->acceptButton()->isEnabled());
  const QPointer<KvCImportCSVManager> importer(sheet->importCSVManager());
  qsizetype batchesAtSigterm = -1;
  bool accepted = false;

  const int code = runUntilTerminated(
      [&] {
        accepted = true;
        QTest::mouseClick(sheet->infoCancelAcceptView()->acceptButton(), Qt::LeftButton);
      },
      [&] {
        if (!accepted || !importer) return false;
        const qsizetype batches = importer->createdBatchSizes().size();
        if (batches < batchesBeforeSigterm) return false;
        batchesAtSigterm = batches;
        return true;
      },
      0);
  EXPECT_EQ(code, 0) << "the event loop did not end";
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(url, kPassword);
  ASSERT_TRUE(after);
  const qsizetype stored = entryCount(*after);
  // The quit waited for the import: every row, whichever moment the request came at.
  EXPECT_EQ(stored, kRows) << stored << " of " << kRows << " rows stored; SIGTERM after "
                           << batchesAtSigterm << " batches";
}

// The request is checked on every turn, so it comes after that many batches and before the
// last of the fifteen has been written.
INSTANTIATE_TEST_SUITE_P(Moments, AppTerminationDuringFileImportTest, testing::Values(0, 3, 9));

namespace {

// Every alert that comes up, answered with its OK as it comes, so that one queued behind it shows
// too; the texts of each showing, in order, but of those showing one of `uncounted`. An alert
// window may serve the next alert again: each time it is shown counts.
class AlertsAnswered : public QObject {
 public:
  explicit AlertsAnswered(QStringList uncounted = {}) : uncounted_(std::move(uncounted)) {
    qApp->installEventFilter(this);
    QObject::connect(&watch_, &QTimer::timeout, [this] { answer(); });
    watch_.start(5);
  }
  ~AlertsAnswered() override { qApp->removeEventFilter(this); }
  QStringList texts;

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::Show && object->isWidgetType() &&
        object->objectName() == QLatin1String("KvAlertWindow"))
      shown_ << static_cast<QWidget*>(object);
    return false;
  }

 private:
  void answer() {
    const QList<QPointer<QWidget>> shown = std::exchange(shown_, {});
    for (const QPointer<QWidget>& alert : shown) {
      if (!alert || !alert->isVisible()) continue;
      const QString text = shownTexts(alert);
      if (std::none_of(uncounted_.cbegin(), uncounted_.cend(),
                       [&](const QString& part) { return text.contains(part); }))
        texts << text;
      if (KvButton* ok = buttonTitled(alert, kvp::tr("_OK")))
        ok->click();
      else
        alert->close();
    }
  }
  QStringList uncounted_;
  QList<QPointer<QWidget>> shown_;
  QTimer watch_;
};

}  // namespace

// A quit held by one database's import while another database cannot be saved: the other is
// tried once for the request, its failure shows one alert and ends the request, and the program
// stays open with that database and its change.
TEST_F(AppTerminationTest, ASaveThatFailsWhileTheQuitWaitsShowsOneAlert) {
  QUrl importingURL, blockedURL;
  KvCOpenDatabaseManager* importing = kvtest::openNewProtectedDatabase(
      databases, QStringLiteral("Importing"), kPassword, importingURL);
  ASSERT_TRUE(importing);
  KvCOpenDatabaseManager* blocked =
      kvtest::openNewProtectedDatabase(databases, QStringLiteral("Blocked"), kPassword, blockedURL);
  ASSERT_TRUE(blocked);
  for (KvCOpenDatabaseManager* db : {importing, blocked}) {
    db->setAutosaveDelaysForTesting(600000, 600000);
    db->waitForCryptAndSyncThread();
  }
  blocked->setMainCurrency(QStringLiteral("SEK"));
  blocked->managedObjectContext()->processPendingChanges();
  // A folder where the store's journal would go: no save can begin.
  const QString journal =
      blocked->databaseStoreFileURL().toLocalFile() + QStringLiteral("-journal");
  ASSERT_TRUE(QDir().mkpath(journal));
  auto* accounts = dynamic_cast<KvCAccountsManager*>(importing->accountsManager());
  auto* online = dynamic_cast<KvCOnlineManager*>(importing->onlineManager());
  ASSERT_TRUE(accounts && online && online->onlineAccountSyncManager());
  KvCOnlineAccountSyncManager* sync = online->onlineAccountSyncManager();
  KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
  giro->setTitle(QStringLiteral("Giro"));
  giro->setCurrency(QStringLiteral("EUR"));
  importing->managedObjectContext()->processPendingChanges();
  bool quit = false;
  QObject scope;  // the quit of the fixture's end comes after this test's locals
  QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, &scope, [&] { quit = true; });
  KvAppTerminationSignals signals_;
  QObject::connect(&signals_, &KvAppTerminationSignals::terminateRequested, delegate.get(),
                   &KvOsxAppDelegate::terminateForSystem);
  // Every alert other than the quit's own note counted; each, the note too, answered as it comes
  // so that one queued behind it shows: a request kept past the failure would try the blocked
  // database again and show its alert again.
  AlertsAnswered alerts({kvp::tr("_QUIT_AWAITS_TITLE")});

  sync->importOFXTransactionsFromFileImportToAccountWithImportSettings(statementTransactions(3000),
                                                                       giro, std::nullopt);
  ASSERT_TRUE(kvtest::waitUntil([&] { return sync->isImportingTransactionsOrOtherData(); }));
  std::raise(SIGTERM);
  ASSERT_TRUE(kvtest::waitUntil([&] { return !sync->isImportingTransactionsOrOtherData(); },
                                std::chrono::seconds(60)));
  // A few more turns of a request that might still be kept.
  kvtest::waitUntil([&] { return quit; }, std::chrono::milliseconds(500));
  EXPECT_EQ(alerts.texts.size(), 1) << alerts.texts.join(QStringLiteral(" | ")).toStdString();
  EXPECT_FALSE(quit) << "the program quit past the failed save";
  ASSERT_TRUE(databases->isDatabaseOpenAtURL(blockedURL));
  EXPECT_TRUE(blocked->hasChangesToSave());
  ASSERT_TRUE(QDir(journal).removeRecursively());
}

namespace {

constexpr char kFullDiskVariable[] = "KV_QUIT_ON_A_FULL_DISK";
const QByteArray kFullDiskChecked = "quit checked on a full disk";

}  // namespace

// The child's part of the next test: runs only inside the user and mount namespace that test
// makes, where the databases' folder becomes a small tmpfs. A change too large for the room left
// on it cannot be saved at quit: one alert says that the disk is full, the program stays open
// with the change; Ctrl+Q right after another change (its autosave pending) shows one alert
// more, not two; and with room again the next quit saves it.
TEST_F(AppTerminationTest, FullDiskChild) {
  if (qEnvironmentVariableIsEmpty(kFullDiskVariable))
    GTEST_SKIP() << "started by ASaveThatFailsAtQuitOnAFullDiskSaysSoInOneAlert";
  const QString folder = databases->databasesFolderURL().toLocalFile();
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_EQ(::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=2m"), 0)
      << std::strerror(errno);
  QUrl url;
  KvCOpenDatabaseManager* db =
      kvtest::openNewProtectedDatabase(databases, QStringLiteral("Full"), kPassword, url);
  ASSERT_TRUE(db);
  db->setAutosaveDelaysForTesting(600000, 600000);
  db->waitForCryptAndSyncThread();
  const auto addEntries = [&](int count, const QString& prefix) {
    for (int i = 0; i < count; ++i)
      db->managedObjectContext()
          ->insertNewObjectForEntityForName(QStringLiteral("Entry"))
          ->setValueForKey(QStringLiteral("%1 %2 with a title of some length").arg(prefix).arg(i),
                           QStringLiteral("title"));
    db->managedObjectContext()->processPendingChanges();
  };
  addEntries(200, QStringLiteral("saved"));
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->waitForCryptAndSyncThread();
  // The disk filled up to a few pages.
  const QString filler = QDir(folder).filePath(QStringLiteral("filler"));
  {
    QFile fill(filler);
    ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
    const QByteArray block(16 * 1024, 'x');
    while (fill.write(block) == block.size() && fill.flush()) {
    }
    fill.close();
    ASSERT_TRUE(fill.resize(std::max<qint64>(0, QFileInfo(filler).size() - 8 * 1024)));
  }
  addEntries(3000, QStringLiteral("unsaved"));
  ASSERT_TRUE(db->hasChangesToSave());
  bool quit = false;
  QObject scope;
  QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, &scope, [&] { quit = true; });
  KvAppTerminationSignals signals_;
  QObject::connect(&signals_, &KvAppTerminationSignals::terminateRequested, delegate.get(),
                   &KvOsxAppDelegate::terminateForSystem);
  AlertsAnswered alerts;
  std::raise(SIGTERM);
  ASSERT_TRUE(kvtest::waitUntil([&] { return quit || !alerts.texts.isEmpty(); }));
  kvtest::waitUntil([&] { return quit; }, std::chrono::milliseconds(1000));
  EXPECT_FALSE(quit) << "the program quit past the failed save";
  ASSERT_EQ(alerts.texts.size(), 1) << alerts.texts.join(QStringLiteral(" | ")).toStdString();
  EXPECT_TRUE(alerts.texts.first().contains(kvp::tr("_DB_SAVE_DISK_FULL")))
      << alerts.texts.first().toStdString();
  EXPECT_FALSE(alerts.texts.first().contains(kvp::tr("_ERROR_DATABASE_ACCESS_DESC")))
      << alerts.texts.first().toStdString();
  ASSERT_TRUE(databases->isDatabaseOpenAtURL(url));
  EXPECT_TRUE(db->hasChangesToSave());

  // Ctrl+Q typed in the database window right after another change, its autosave pending, the
  // disk still full: one more save, one more alert, also once the autosave's time has passed.
  auto* gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
  ASSERT_TRUE(gui);
  db->setLastRunningSetupVersion(2);
  gui->showOpenDatabaseMainGUI(db);
  QWidget* main = gui->mainWindow();
  ASSERT_TRUE(main);
  main->activateWindow();
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == main; }));
  const qsizetype before = alerts.texts.size();
  db->setAutosaveDelaysForTesting(300, 600);
  addEntries(1, QStringLiteral("typed"));
  ASSERT_TRUE(db->isAutosaveScheduled());
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : main, Qt::Key_Q,
                  Qt::ControlModifier);
  ASSERT_TRUE(kvtest::waitUntil([&] { return quit || alerts.texts.size() > before; }));
  // Past the autosave's latest time.
  kvtest::waitUntil([&] { return quit || alerts.texts.size() > before + 1; },
                    std::chrono::milliseconds(1500));
  EXPECT_FALSE(quit) << "the program quit past the failed save";
  EXPECT_EQ(alerts.texts.size(), before + 1)
      << alerts.texts.join(QStringLiteral(" | ")).toStdString();
  ASSERT_TRUE(databases->isDatabaseOpenAtURL(url));

  // Room again: the next quit saves the change.
  ASSERT_TRUE(QFile::remove(filler));
  std::raise(SIGTERM);
  ASSERT_TRUE(kvtest::waitUntil([&] { return quit; }));
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(url, kPassword);
  ASSERT_TRUE(after);
  EXPECT_EQ(entryCount(*after), 3201);
  if (!HasFailure()) std::printf("%s\n", kFullDiskChecked.constData());
  std::fflush(stdout);
}

TEST_F(AppTerminationTest, ASaveThatFailsAtQuitOnAFullDiskSaysSoInOneAlert) {
  if (!qEnvironmentVariableIsEmpty(kFullDiskVariable)) GTEST_SKIP();
  QProcess probe;
  probe.start(QStringLiteral("unshare"),
              {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
               QStringLiteral("--mount"), QStringLiteral("true")});
  if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
      probe.exitCode() != 0)
    GTEST_SKIP() << "user and mount namespaces are not available";
  QProcessEnvironment environment = kvtest::childTestEnvironment();
  environment.insert(QString::fromLatin1(kFullDiskVariable), QStringLiteral("1"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The tmpfs lives in the child's mount namespace only: nothing to unmount afterwards.
  child.start(QStringLiteral("unshare"),
              {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
               QStringLiteral("--mount"), QCoreApplication::applicationFilePath(),
               QStringLiteral("--gtest_filter=AppTerminationTest.FullDiskChild")});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QByteArray said = child.readAllStandardOutput();
  EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains(kFullDiskChecked)) << said.toStdString();
}

// SIGTERM while a statement comes from the bank page by page: the quit waits for the dialogue
// with the bank, which ends with HKEND, and the program ends with every booking saved.
TEST_F(AppTerminationTest, SigtermDuringAStatementFetchEndsTheBankDialogueFirst) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  JobsTestBank bank(
      QJsonObject{{QStringLiteral("mt940_size"), 120}, {QStringLiteral("page_bytes"), 600}});
  ASSERT_GT(bank.port, 0);
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, folder.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Statements"), kPassword, QStringLiteral("Pa:5?"),
                             banked);
  ASSERT_FALSE(HasFatalFailure());
  const QUrl url = banked.db->databaseURL();
  banked.db->setAutosaveDelaysForTesting(600000, 600000);
  const auto statementRequests = [&] {
    int pages = 0;
    for (const QString& line : bank.requestLines())
      if (line.contains(QStringLiteral("HKKAZ"))) ++pages;
    return pages;
  };

  const int code = runUntilTerminated(
      [&] {
        KvErrorPtr error;
        banked.online->startAccountSyncForPinError(banked.account, QStringLiteral("Pa:5?"), &error);
        EXPECT_FALSE(error) << (error ? error->description().toStdString() : "");
      },
      [&] { return statementRequests() >= 3; });
  EXPECT_EQ(code, 0) << "the event loop did not end";
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
  const QStringList lines = bank.requestLines();
  ASSERT_FALSE(lines.isEmpty());
  EXPECT_TRUE(lines.last().endsWith(QStringLiteral("HKEND"))) << lines.join(" | ").toStdString();
  QFile statement(bank.dir.filePath(QStringLiteral("statement.mt940")));
  ASSERT_TRUE(statement.open(QIODevice::ReadOnly));
  const qsizetype bookings = statement.readAll().count(":61:");
  EXPECT_GT(statementRequests(), 3) << "the statement came in one piece";
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(url, kPassword);
  ASSERT_TRUE(after);
  EXPECT_EQ(entryCount(*after), bookings);
  KvKeychainController::deletePasswordForServiceAccount(KvKeychainController::hbciPinServiceName(),
                                                        banked.pinAccount);
  KavaroHBCIController::defaultHBCIController().installBackend(nullptr);
}

// A file handed over by a second start is imported into the open database, and the import's
// result comes up in front; Ctrl+Q typed there quits.
TEST_F(AppTerminationTest, CtrlQQuitsAfterTheImportOfAFileHandedOverByASecondStart) {
  QUrl url;
  KvCOpenDatabaseManager* db =
      kvtest::openNewProtectedDatabase(databases, QStringLiteral("Handed"), kPassword, url);
  ASSERT_TRUE(db);
  db->setLastRunningSetupVersion(2);
  auto* gui = dynamic_cast<KvOpenDatabaseGuiCtrl*>(db->openDatabaseGuiCtrl());
  ASSERT_TRUE(gui);
  gui->showOpenDatabaseMainGUI(db);
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  const QString file = folder.filePath(QStringLiteral("Reisen.kvo3cat"));
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<categories>"
        "<category name=\"Reisen\"><keywords>hotel flug</keywords></category>"
        "</categories>\n");
  }
  const auto hasCategory = [&] {
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("Category"));
    for (kvp::ManagedObject* object :
         db->managedObjectContext()->executeFetchRequest(request).value_or(
             QList<kvp::ManagedObject*>()))
      if (!object->isDeleted() && object->stringValue(QStringLiteral("name")) == "Reisen")
        return true;
    return false;
  };
  // The database list has come up, as at every start.
  auto* list = dynamic_cast<KvDatabaseGuiCtrl*>(delegate->databaseGuiCtrl().get());
  ASSERT_TRUE(list);
  ASSERT_TRUE(kvtest::waitUntil([&] { return list->activeDatabaseManager() == databases; }));
  // As the second start hands its arguments over.
  delegate->handleArguments({file}, true);
  ASSERT_TRUE(kvtest::waitUntil([&] { return hasCategory() && !db->isAnyImportRunning(); }));
  QList<QWidget*> result;
  ASSERT_TRUE(kvtest::waitUntil([&] {
    result = visibleWindowsShowing(QStringLiteral("Categories imported"));
    return !result.isEmpty();
  }));
  QApplication::setActiveWindow(result.first());
  ASSERT_TRUE(kvtest::waitUntil([&] { return QApplication::activeWindow() == result.first(); }));
  bool quit = false;
  QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, [&] { quit = true; });
  QWidget* typedInto =
      QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  QTest::keyClick(typedInto, Qt::Key_Q, Qt::ControlModifier);
  ASSERT_TRUE(kvtest::waitUntil([&] { return quit; })) << "Ctrl+Q was ignored";
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
}

// SIGTERM while a dialog runs inside another dialog (each with its own event loop): both are
// closed, the inner one first, and the program quits with the save of every quit.
TEST_F(AppTerminationTest, SigtermDuringNestedDialogsClosesEachAndQuits) {
  QUrl url;
  KvCOpenDatabaseManager* db =
      kvtest::openNewProtectedDatabase(databases, QStringLiteral("Nested"), kPassword, url);
  ASSERT_TRUE(db);
  db->setAutosaveDelaysForTesting(600000, 600000);
  db->setMainCurrency(QStringLiteral("DKK"));
  db->managedObjectContext()->processPendingChanges();
  QPointer<QDialog> outer;
  QPointer<QDialog> inner;
  const int code = runUntilTerminated(
      [&] {
        outer = new QDialog();
        outer->setAttribute(Qt::WA_DeleteOnClose);
        QTimer::singleShot(0, outer, [&] {
          inner = new QDialog(outer);
          inner->setAttribute(Qt::WA_DeleteOnClose);
          inner->exec();
        });
        outer->exec();
      },
      [&] { return inner && inner->isVisible() && QApplication::activeModalWidget() == inner; });
  EXPECT_EQ(code, 0) << "the event loop did not end";
  EXPECT_FALSE(QApplication::activeModalWidget()) << "a dialog is still up";
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(url));
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(url, kPassword);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->mainCurrency(), QStringLiteral("DKK"));
}

namespace {

// A test bank that carries out the transfer's TAN and withholds its answer until the test
// releases it (then the connection closes without an answer); the database connected to it with
// the payment-order window typed and sent, the TAN typed, and the bank holding the answer.
struct WithheldOrder {
  QTemporaryDir folder;
  QString release = folder.filePath(QStringLiteral("release"));
  JobsTestBank bank{
      QJsonObject{{QStringLiteral("cut_answer_to"),
                   QJsonObject{{QStringLiteral("HKTAN2"), QStringLiteral("withhold")}}},
                  {QStringLiteral("release_file"), release}}};
  kvtest::BankedDatabase banked;
  QUrl url;

  void sendUntilWithheld(KvOsxAppDelegate& delegate) {
    ASSERT_GT(bank.port, 0);
    kvtest::openBankedDatabase(delegate, bank, folder.filePath(QStringLiteral("hbci")),
                               QStringLiteral("Payments"), kPassword, QStringLiteral("Pa:5?"),
                               banked);
    ASSERT_FALSE(testing::Test::HasFatalFailure());
    url = banked.db->databaseURL();
    ASSERT_NO_FATAL_FAILURE(sendTransferThroughTheWindow(banked));
    ASSERT_NO_FATAL_FAILURE(typeTheTanWhenAsked());
    ASSERT_TRUE(jobsRunUntil([&] { return bankWithholds(bank); }))
        << bank.requestLines().join(" | ").toStdString();
  }
  // The payment-order window of `banked`'s account, the transfer typed into it and sent.
  static void sendTransferThroughTheWindow(const kvtest::BankedDatabase& banked) {
    KvTransactionListGuiCtrl* list = kvtest::showAccountTransactionList(banked);
    ASSERT_TRUE(list);
    list->hbciActionTransferal(banked.account, nullptr);
    KvHbciTransferView* form = kvtest::shownChild<KvHbciTransferView>();
    ASSERT_TRUE(form);
    kvtest::typeInto(form->empfaengerTextField(), QStringLiteral("Erika Mustermann"));
    kvtest::typeInto(form->ibanTextField(), QStringLiteral("DE88100900001234567892"));
    form->bicTextField()->setText(QString());
    kvtest::typeInto(form->bicTextField(), QStringLiteral("BEVODEBBXXX"));
    form->amountEditor()->setDecimalValue(kvp::Decimal::fromString(u"12.34"));
    kvtest::typeInto(form->verwendungszweckTextFields().first(), QStringLiteral("Miete"));
    QTest::mouseClick(form->submitButton(), Qt::LeftButton);
  }
  // The TAN prompt of the order's window, once it shows; null when it never did.
  static KvHbciProgressView* tanPrompt() {
    KvHbciProgressView* progress = nullptr;
    if (!jobsRunUntil([&] {
          progress = kvtest::shownChild<KvHbciProgressView>();
          return progress && progress->waitingForTanInput();
        }))
      return nullptr;
    return progress;
  }
  static void typeTheTanWhenAsked() {
    KvHbciProgressView* progress = tanPrompt();
    ASSERT_TRUE(progress);
    kvtest::typeInto(progress->tanChallengeView()->tanTextField(), QStringLiteral("T+4'1"));
    QTest::keyClick(progress->tanChallengeView()->tanTextField()->currentEditor(), Qt::Key_Return);
  }
  // Whether the bank holds back the answer to the last message it got.
  static bool bankWithholds(const JobsTestBank& bank) {
    const QJsonArray records = bank.records();
    return !records.isEmpty() && records.last()
                                     .toObject()
                                     .value(QStringLiteral("note"))
                                     .toString()
                                     .startsWith(QStringLiteral("withhold"));
  }
  void releaseAnswer() {
    QFile file(release);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  }
  ~WithheldOrder() {
    KvKeychainController::deletePasswordForServiceAccount(
        KvKeychainController::hbciPinServiceName(), banked.pinAccount);
    KavaroHBCIController::defaultHBCIController().installBackend(nullptr);
  }
};

}  // namespace

// Ctrl+Q while the bank withholds the answer to the TAN that carries a transfer out: the quit
// waits for the bank and says so; when the answer is lost, the alert that the bank may have
// carried out the order shows, the quit still waits, and once it is answered the program quits.
TEST_F(AppTerminationTest, CtrlQWhileAnOrdersAnswerIsAwaitedTellsItsOutcomeIsUnknownFirst) {
  WithheldOrder order;
  ASSERT_NO_FATAL_FAILURE(order.sendUntilWithheld(*delegate));
  bool quit = false;
  QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, [&] { quit = true; });
  // The keys are in the order's window, which shows the job's progress.
  KvHbciProgressView* progress = kvtest::shownChild<KvHbciProgressView>();
  ASSERT_TRUE(progress);
  QWidget* window = progress->window();
  window->activateWindow();
  ASSERT_TRUE(jobsRunUntil([&] { return QApplication::activeWindow() == window; }));
  QWidget* focus = QApplication::focusWidget();
  QTest::keyClick(focus && focus->window() == window ? focus : window, Qt::Key_Q,
                  Qt::ControlModifier);
  ASSERT_TRUE(jobsRunUntil(
      [&] { return !visibleWindowsShowing(kvp::tr("_QUIT_AWAITS_TITLE")).isEmpty(); }));
  EXPECT_FALSE(quit);
  ASSERT_NO_FATAL_FAILURE(order.releaseAnswer());
  const QString title = kvp::Localization::localizedString(
      QStringLiteral("_ORDER_MAY_BE_CARRIED_OUT"), QStringLiteral("KvHBCI"));
  // The alert's own window (the order's window shows it as its sheet, beside the note that the
  // quit waits).
  QList<QWidget*> alerts;
  ASSERT_TRUE(jobsRunUntil([&] {
    alerts.clear();
    for (QWidget* window : visibleWindowsShowing(title))
      if (KvWorkWindow::isPrompt(window)) alerts << window;
    return quit || !alerts.isEmpty();
  }));
  ASSERT_FALSE(quit) << "the program quit without a word about the order";
  // It stays until answered: the quit waits.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  QTest::qWait(0);
  EXPECT_FALSE(quit);
  KvButton* ok = buttonTitled(alerts.first(), kvp::tr("_OK"));
  ASSERT_TRUE(ok);
  QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
  ASSERT_TRUE(jobsRunUntil([&] { return quit; }));
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(order.url));
  // The user was told: nothing is kept for the next opening.
  const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(order.url, kPassword);
  ASSERT_TRUE(after);
  EXPECT_TRUE(KvCOrdersInDoubt::kept(*after).isEmpty());
  EXPECT_EQ(order.bank.requestLines().filter(QStringLiteral(" HKCCS")).size(), 1);
}

// SIGTERM while the bank withholds the answer to the transfer's TAN: the quit asks nothing and
// happens once the answer is lost; the database keeps the order in doubt (what, from where, to
// whom, how much, when sent), its next opening shows it in the database's window until the user
// confirms it, and it is gone after that.
TEST_F(AppTerminationTest, SigtermWhileAnOrdersAnswerIsAwaitedKeepsTheOrderForTheNextOpening) {
  WithheldOrder order;
  ASSERT_NO_FATAL_FAILURE(order.sendUntilWithheld(*delegate));
  const QDateTime sent = QDateTime::currentDateTime();
  bool quit = false;
  QObject::connect(delegate.get(), &KvOsxAppDelegate::quitGranted, [&] { quit = true; });
  {
    KvAppTerminationSignals signals_;
    QObject::connect(&signals_, &KvAppTerminationSignals::terminateRequested, delegate.get(),
                     &KvOsxAppDelegate::terminateForSystem);
    std::raise(SIGTERM);
    ASSERT_TRUE(jobsRunUntil([&] { return delegate->isTerminationPending(); }));
    EXPECT_FALSE(quit);
    ASSERT_NO_FATAL_FAILURE(order.releaseAnswer());
    ASSERT_TRUE(jobsRunUntil([&] { return quit; }));
  }
  EXPECT_FALSE(databases->isDatabaseOpenAtURL(order.url));
  {
    const std::unique_ptr<KvCOpenDatabaseManager> after = reopened(order.url, kPassword);
    ASSERT_TRUE(after);
    const QList<KvCOrdersInDoubt::Order> kept = KvCOrdersInDoubt::kept(*after);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().from, QStringLiteral("Giro"));
    EXPECT_TRUE(kept.first().to.contains(QStringLiteral("Erika Mustermann")));
    EXPECT_TRUE(kept.first().to.contains(QStringLiteral("DE88100900001234567892")));
    EXPECT_TRUE(kept.first().amount.contains(QStringLiteral("EUR")));
    EXPECT_LE(std::abs(kept.first().sentAt.secsTo(sent)), 120);
  }

  // The next opening, through the program's windows, shows it.
  kvtest::quitApplication(delegate);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delegate = kvtest::launchApplication();
  databases = delegate->mainAppManager()->theDatabaseManager();
  ASSERT_TRUE(databases->openDatabaseAtURLWithPassword(order.url, kPassword));
  const QString title = kvp::tr("_ORDERS_IN_DOUBT_TITLE");
  QList<QWidget*> reminders;
  ASSERT_TRUE(jobsRunUntil([&] {
    reminders = visibleWindowsShowing(title);
    return !reminders.isEmpty();
  }));
  const QString texts = shownTexts(reminders.first());
  for (const QString& part : {QStringLiteral("Erika Mustermann"), QStringLiteral("Giro"),
                              QStringLiteral("DE88100900001234567892")})
    EXPECT_TRUE(texts.contains(part)) << part.toStdString() << "\n" << texts.toStdString();
  KvButton* confirm = buttonTitled(reminders.first(), kvp::tr("_ORDERS_IN_DOUBT_CONFIRM"));
  ASSERT_TRUE(confirm);
  QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
  ASSERT_TRUE(jobsRunUntil([&] { return visibleWindowsShowing(title).isEmpty(); }));
  KvCOpenDatabaseManager* open = databases->openDatabaseManagerForURL(order.url);
  ASSERT_TRUE(open);
  EXPECT_TRUE(KvCOrdersInDoubt::kept(*open).isEmpty());
  open->waitForCryptAndSyncThread();
}

namespace {

// Each step of a transfer sent through its window, where the program is killed (SIGKILL): the
// bank holds back the answer to the message named (or, "tanPrompt", the TAN prompt is up), and
// whether the next opening must list the order because its verdict was not heard.
struct KillStep {
  const char* name;
  const char* withheldCode;  // the message whose answer the bank holds back
  int withheldNth;           // of the messages with that code (the set-up's dialogs come first)
  bool typeTan;              // the TAN is typed before the step
  bool listed;
};
constexpr KillStep kKillSteps[] = {
    // Before sending: the order's dialog is being opened.
    {"dialog opening withheld", "HKIDN", 3, false, false},
    // The order went out (a bank may carry it out without a TAN); its answer is held back.
    {"order withheld", "HKCCS", 1, false, true},
    // The bank answered the order: it waits for its TAN, nothing is carried out yet.
    {"tan prompt", nullptr, 0, false, false},
    // The TAN went out; its answer, the verdict, is held back.
    {"tan withheld", "HKTAN2", 0, true, true},
    // The verdict (carried out) was read; the dialog's end is held back.
    {"verdict read", "HKEND", 3, true, false},
};
constexpr char kKillStepVariable[] = "KAVARO_TEST_KILL_STEP";
constexpr char kKillReady[] = "KILL-READY ";

}  // namespace

// The child's part of the next test: the step named by its variable is reached, then the child
// says where its database is and waits to be killed.
TEST_F(AppTerminationTest, KilledChild) {
  const QString name = qEnvironmentVariable(kKillStepVariable);
  if (name.isEmpty()) GTEST_SKIP() << "started by AnOrderOutlivesAKillAtEveryStepUntilItsVerdict";
  const KillStep* step = nullptr;
  for (const KillStep& row : kKillSteps)
    if (name == QLatin1String(row.name)) step = &row;
  ASSERT_TRUE(step) << name.toStdString();
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QJsonObject scenario{
      {QStringLiteral("release_file"), folder.filePath(QStringLiteral("release"))}};
  const QString code = QString::fromLatin1(step->withheldCode);
  if (step->withheldNth == 0 && code == QLatin1String("HKTAN2"))
    scenario.insert(QStringLiteral("cut_answer_to"),
                    QJsonObject{{code, QStringLiteral("withhold")}});
  else if (!code.isEmpty())
    scenario.insert(QStringLiteral("withhold_nth"), QJsonObject{{code, step->withheldNth}});
  JobsTestBank bank(scenario);
  ASSERT_GT(bank.port, 0);
  kvtest::BankedDatabase banked;
  kvtest::openBankedDatabase(*delegate, bank, folder.filePath(QStringLiteral("hbci")),
                             QStringLiteral("Payments"), kPassword, QStringLiteral("Pa:5?"),
                             banked);
  ASSERT_FALSE(HasFatalFailure());
  // The set-up's own dialogs come first.
  if (step->withheldNth > 0)
    ASSERT_EQ(bank.requestLines().filter(code).size(), step->withheldNth - 1);
  ASSERT_NO_FATAL_FAILURE(WithheldOrder::sendTransferThroughTheWindow(banked));
  if (step->typeTan) ASSERT_NO_FATAL_FAILURE(WithheldOrder::typeTheTanWhenAsked());
  if (code.isEmpty())
    ASSERT_TRUE(WithheldOrder::tanPrompt());
  else
    ASSERT_TRUE(jobsRunUntil([&] { return WithheldOrder::bankWithholds(bank); }))
        << bank.requestLines().join(" | ").toStdString();
  std::printf("%s%s\n%s%s\n%s%s\n", kKillReady, qPrintable(banked.db->databaseURL().toLocalFile()),
              kKillReady, qPrintable(folder.filePath(QStringLiteral("release"))), kKillReady,
              qPrintable(kvtest::temporaryHome()));
  std::fflush(stdout);
  kvtest::waitUntil([] { return false; }, std::chrono::seconds(120));
  ADD_FAILURE() << "the child was not killed";
}

// The program is killed (SIGKILL, no chance to write anything) at each step of a transfer sent
// through its window: the next opening with the password lists the order exactly when the
// bank's verdict on it had not been read — what, from where, to whom, how much.
TEST_F(AppTerminationTest, AnOrderOutlivesAKillAtEveryStepUntilItsVerdict) {
  if (!qEnvironmentVariableIsEmpty(kKillStepVariable)) GTEST_SKIP();
  // The children take this run's certificates instead of making their own.
  {
    QTemporaryDir certificates;
    ASSERT_TRUE(kvtest::copyTestCertificates(certificates.path()));
  }
  struct Child {
    const KillStep* step;
    std::unique_ptr<QProcess> process;
    QByteArray said;
    QStringList ready;  // the database, the bank's release file, the child's HOME
  };
  std::vector<Child> children;
  // The steps run side by side: each child waits for its kill.
  for (const KillStep& step : kKillSteps) {
    QProcessEnvironment environment = kvtest::childTestEnvironment();
    environment.insert(QString::fromLatin1(kKillStepVariable), QString::fromLatin1(step.name));
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=AppTerminationTest.KilledChild")});
    children.push_back(Child{&step, std::move(process), {}, {}});
  }
  const auto readAll = [&] {
    for (Child& child : children) {
      child.said += child.process->readAllStandardOutput();
      child.ready.clear();
      for (const QByteArray& line : child.said.split('\n'))
        if (line.startsWith(kKillReady))
          child.ready << QString::fromLocal8Bit(line.mid(int(std::strlen(kKillReady))));
    }
  };
  ASSERT_TRUE(kvtest::waitUntil(
      [&] {
        readAll();
        return std::all_of(children.begin(), children.end(), [](const Child& child) {
          return child.ready.size() == 3 || child.process->state() == QProcess::NotRunning;
        });
      },
      std::chrono::seconds(120)));
  for (Child& child : children) {
    child.process->kill();
    child.process->waitForFinished(30000);
    if (child.ready.size() == 3) QFile(child.ready[1]).open(QIODevice::WriteOnly);
  }
  for (const Child& child : children) {
    SCOPED_TRACE(child.step->name);
    ASSERT_EQ(child.ready.size(), 3) << child.said.toStdString();
    EXPECT_EQ(child.process->exitStatus(), QProcess::CrashExit);
    const std::unique_ptr<KvCOpenDatabaseManager> after =
        reopened(QUrl::fromLocalFile(child.ready[0]), kPassword);
    ASSERT_TRUE(after);
    const QList<KvCOrdersInDoubt::Order> kept = KvCOrdersInDoubt::kept(*after);
    EXPECT_EQ(kept.size(), child.step->listed ? 1 : 0);
    if (kept.size() != 1) continue;
    EXPECT_EQ(kept.first().from, QStringLiteral("Giro"));
    EXPECT_TRUE(kept.first().to.contains(QStringLiteral("Erika Mustermann")));
    EXPECT_TRUE(kept.first().to.contains(QStringLiteral("DE88100900001234567892")));
    EXPECT_TRUE(kept.first().amount.contains(QStringLiteral("EUR")));
    EXPECT_TRUE(kept.first().sentAt.isValid());
  }
  // What a killed child leaves: its HOME with its database.
  for (const Child& child : children)
    if (child.ready.size() == 3 && child.ready[2].startsWith(QDir::tempPath() + "/kavaro-test-"))
      QDir(child.ready[2]).removeRecursively();
}
