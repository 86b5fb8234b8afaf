// A termination request (SIGTERM, as a logout or `timeout` sends it) that arrives while a dialog is
// up: the application's services and real windows run the event loop as the program does, with
// its wiring of SIGTERM and of a granted quit. The dialog is cancelled, the program quits with the
// save of every quit, and the event loop ends.
#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

#include "AppTestDatabase.h"
#include "KvAppTerminationSignals.h"
#include "KvButton.h"
#include "KvCDatabaseManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvDBSetupCtrl.h"
#include "KvDBSetupPasswordCtrl.h"
#include "KvInitialSetupSectionGuiCtrl.h"
#include "KvOpenDatabaseGuiCtrl.h"
#include "KvOsxAppDelegate.h"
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
