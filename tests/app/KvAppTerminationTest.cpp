// A termination request (SIGTERM, as a logout or `timeout` sends it) that arrives while a dialog is
// up: the application's services and real windows run the event loop as the program does, with
// its wiring of SIGTERM and of a granted quit. The dialog is cancelled, the program quits with the
// save of every quit, and the event loop ends.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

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
#include "KvButton.h"
#include "KvCDatabaseManager.h"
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
  int runUntilTerminated(const std::function<void()>& start,
                         const std::function<bool()>& dialogUp) {
    KvAppTerminationSignals signals_;
    QObject::connect(&signals_, &KvAppTerminationSignals::terminateRequested, delegate.get(),
                     &KvOsxAppDelegate::terminate);
    delegate->endEventLoopOnGrantedQuit();
    bool raised = false;
    QTimer watch;
    watch.setInterval(20);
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
                   &KvOsxAppDelegate::terminate);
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
  QList<std::shared_ptr<KvOFXStatementTransaction>> transactions;
  const QDateTime first(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
  for (int i = 0; i < kCount; ++i)
    transactions << std::make_shared<KvOFXStatementTransaction>(QVariantMap{
        {"TRNTYPE", "DEBIT"},
        {"DTPOSTED", first.addSecs(i * 600).toString("yyyyMMddHHmmss")},
        {"TRNAMT", QStringLiteral("-%1.%2").arg(1 + i % 50).arg(i % 100, 2, 10, QLatin1Char('0'))},
        {"FITID", QStringLiteral("Q%1").arg(i)},
        {"NAME", QStringLiteral("Payee %1").arg(i)}});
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
