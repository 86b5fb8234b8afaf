// A package and its copy ("… (Kopie).kvdb", as a file manager makes it) carry one database ID.
// What the program finds by that ID opens the package the user opened, never the copy that comes
// first in the folder: the last database at start-up and the account handed over by the widget.
// Where only the ID is known and several packages carry it, nothing opens and an alert names
// them all.
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <memory>

#include "AppTestDatabase.h"
#include "BankingTestSupport.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDatabaseManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCWidgetAccountFiles.h"
#include "KvOsxAppDelegate.h"
#include "Localization.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

using Files = KvCWidgetAccountFiles;

class AppDatabaseIdentityTest : public testing::Test {
 protected:
  void SetUp() override {
    kvtest::forgetEarlierRuns();
    kvtest::useTestScreenFrames();
    delegate = kvtest::launchApplication();
    databases = delegate->mainAppManager()->theDatabaseManager();
    ASSERT_TRUE(databases);
    // The original with an account, closed; then its copy beside it.
    original = databases->createNewDatabaseWithName(QStringLiteral("Household"));
    ASSERT_TRUE(databases->openDatabaseAtURL(original));
    KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(original);
    ASSERT_TRUE(db);
    db->setLastRunningSetupVersion(2);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_TRUE(accounts);
    KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
    giro->setTitle(QStringLiteral("Giro"));
    accountID = giro->sync_unique_id();
    ASSERT_FALSE(accountID.isEmpty());
    db->managedObjectContext()->processPendingChanges();
    ASSERT_TRUE(db->saveChanges(nullptr));
    closeAll();
    const QString path = original.toLocalFile();
    copy = QUrl::fromLocalFile(path.chopped(5) + QStringLiteral(" (Kopie).kvdb"));
    ASSERT_EQ(
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), path, copy.toLocalFile()}),
        0);
    databases->reloadAvailableDatabases();
    databaseID = databases->databaseIDFromDatabaseFileName(QFileInfo(path).fileName());
    ASSERT_EQ(databases->databasesWithDatabaseID(databaseID).size(), 2);
  }
  void TearDown() override {
    closeAll();
    kvtest::quitApplication(delegate);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    KvOpenDatabaseGuiCtrl::setScreenFramesForTesting(std::nullopt);
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
        KvCDatabaseManager::kLastOpenDatabasePathKey);
  }
  void closeAll() {
    for (const QUrl& url : databases->openDatabaseURLs()) {
      if (KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(url))
        db->waitForCryptAndSyncThread();
      databases->closeDatabaseAtURL(url);
    }
    ASSERT_TRUE(kvtest::waitUntil([&] { return databases->openDatabaseURLs().isEmpty(); }));
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == QLatin1String("KvAlertWindow")) w->close();
  }
  static QString nameOf(const QUrl& url) {
    return QFileInfo(url.toLocalFile()).completeBaseName().section(QStringLiteral(" - "), 1);
  }
  // The refusal's alert shows, naming both packages, and nothing opened.
  void expectRefusalNamingBoth() {
    QList<QWidget*> alerts;
    ASSERT_TRUE(kvtest::waitUntil([&] {
      alerts = visibleWindowsShowing(kvp::tr("_DB_SHARED_IDENTITY_TITLE"));
      return !alerts.isEmpty();
    }));
    const QString shown = shownTexts(alerts.first());
    EXPECT_TRUE(shown.contains(QStringLiteral("“%1”").arg(nameOf(original))))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("“%1”").arg(nameOf(copy)))) << shown.toStdString();
    EXPECT_TRUE(databases->openDatabaseURLs().isEmpty());
  }

  std::unique_ptr<KvOsxAppDelegate> delegate;
  KvCDatabaseManager* databases = nullptr;
  QUrl original;
  QUrl copy;
  QString databaseID;
  QString accountID;
};

}  // namespace

// The start reopens the package opened last, the original as the copy; remembered by an earlier
// version (the ID alone), neither opens and both are named.
TEST_F(AppDatabaseIdentityTest, TheStartReopensThePackageOpenedLastAndNeverPicksACopy) {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  defaults.setBoolForKey(true, KvCDatabaseManager::kOpenLastDatabaseKey);
  for (const QUrl& opened : {original, copy}) {
    SCOPED_TRACE(nameOf(opened).toStdString());
    ASSERT_TRUE(databases->openDatabaseAtURL(opened));
    ASSERT_NO_FATAL_FAILURE(closeAll());
    EXPECT_EQ(defaults.stringForKey(KvCDatabaseManager::kLastOpenDatabaseIDKey), databaseID);
    databases->openLastDatabase();
    ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->openDatabaseURLs().isEmpty(); }));
    EXPECT_EQ(databases->openDatabaseURLs(),
              QList<QUrl>{KvCOpenDatabaseManager::canonicalDatabaseURL(opened)});
    ASSERT_NO_FATAL_FAILURE(closeAll());
  }
  defaults.removeObjectForKey(KvCDatabaseManager::kLastOpenDatabasePathKey);
  databases->openLastDatabase();
  expectRefusalNamingBoth();
}

// The widget's account file names the package it was shown from: the widget's call opens that
// package and shows the account. A file without it (written by an earlier version) names only
// the ID: neither opens, both are named.
TEST_F(AppDatabaseIdentityTest, TheWidgetOpensThePackageItsAccountWasShownFrom) {
  const QString call = Files::kWidgetCallPrefix + QUrl::toPercentEncoding(databaseID) +
                       QLatin1Char('/') + QUrl::toPercentEncoding(accountID);
  for (const QUrl& shownFrom : {copy, original}) {
    SCOPED_TRACE(nameOf(shownFrom).toStdString());
    // The account is put into the widget from that package, as the user does in its window.
    ASSERT_TRUE(databases->openDatabaseAtURL(shownFrom));
    KvCOpenDatabaseManager* db = databases->openDatabaseManagerForURL(shownFrom);
    ASSERT_TRUE(db);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    KvCDAccount* giro = nullptr;
    for (KvCDAccount* account : accounts->allAccountsUnsorted().value_or(QList<KvCDAccount*>()))
      if (account->sync_unique_id() == accountID) giro = account;
    ASSERT_TRUE(giro);
    if (accounts->accountIsShownInNotificationCenter(giro))
      accounts->removeAccountFromTodayExtensionWidget(giro);
    ASSERT_TRUE(accounts->addAccountToTodayExtensionWidget(giro));
    ASSERT_NO_FATAL_FAILURE(closeAll());

    delegate->handleGetURL(call);
    ASSERT_TRUE(kvtest::waitUntil([&] { return !databases->openDatabaseURLs().isEmpty(); }));
    EXPECT_EQ(databases->openDatabaseURLs(),
              QList<QUrl>{KvCOpenDatabaseManager::canonicalDatabaseURL(shownFrom)});
    ASSERT_NO_FATAL_FAILURE(closeAll());
  }
  // The same record without the package's path.
  const QString password = Files::existingWidgetFilePassword();
  std::optional<QVariantMap> record = Files::loadAccountInformation(accountID, password);
  ASSERT_TRUE(record);
  record->remove(Files::kDatabasePath);
  ASSERT_TRUE(Files::saveAccountInformation(*record, accountID));
  delegate->handleGetURL(call);
  expectRefusalNamingBoth();
  QFile::remove(Files::widgetFilePathForSyncID(accountID));
}
