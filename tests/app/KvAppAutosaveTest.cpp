// Changes reach the disk without quitting. The application (its services and the real database
// window on a database opened with a password) runs in a child process of this test program with
// a private home; a file is imported through the window, the child is killed with SIGKILL five
// seconds later, and the database opened again holds the imported entries.
#include "../gui/import/OFXImportSheetSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QTableWidget>

#include "KvAppEntityManagerFactory.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCUserDialogManager.h"
#include "KvImportOFXAccountsView.h"
#include "KvImportOFXCancelAcceptView.h"

#include <signal.h>

#include <iostream>

namespace autosavetest {

const QString kPassword = QStringLiteral("Absturz vor dem Sichern?");
// Set by the parent: the database and the statement the child imports.
const char* const kDatabaseVariable = "KV_AUTOSAVE_TEST_DATABASE";
const char* const kStatementVariable = "KV_AUTOSAVE_TEST_STATEMENT";
const QByteArray kImportedLine = "imported through the window";

KvCDAccount* accountNumbered(KvCOpenDatabaseManager& db, const QString& number) {
  const auto* user = dynamic_cast<const KvCDUser*>(db.currentUser());
  if (!user || !user->mainAccountList()) return nullptr;
  for (KvCDAccount* account : user->mainAccountList()->allIncludesAccounts())
    if (account->account_id() == number) return account;
  return nullptr;
}

QStringList entryTitlesOf(KvCOpenDatabaseManager& db, KvCDAccount* account) {
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  QStringList titles;
  for (kvp::ManagedObject* object :
       db.managedObjectContext()->executeFetchRequest(request).value_or(
           QList<kvp::ManagedObject*>()))
    if (auto* entry = dynamic_cast<KvCDEntry*>(object))
      if (KvCTransactionsManager::accountOf(entry) == account && !entry->isDeleted())
        titles << entry->title();
  titles.sort();
  return titles;
}

std::unique_ptr<KvCOpenDatabaseManager> openHeadless(const QString& path) {
  auto db = std::make_unique<KvCOpenDatabaseManager>(QUrl::fromLocalFile(path),
                                                     std::make_shared<KvAppEntityManagerFactory>());
  bool wrong = true;
  if (!db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(kPassword, &wrong)) return nullptr;
  return db;
}

}  // namespace autosavetest

using namespace autosavetest;
using namespace importsheettest;

// The child's part: runs only when the parent below starts it. It imports the statement through
// the window's OFX sheet, says so, and runs on until it is killed.
TEST(AppAutosaveChild, ImportsThroughTheWindowAndRunsOn) {
  const QString path = qEnvironmentVariable(kDatabaseVariable);
  if (path.isEmpty()) GTEST_SKIP() << "started by AppAutosave";
  KvAppServices::installServices();
  std::unique_ptr<KvCOpenDatabaseManager> db = openHeadless(path);
  ASSERT_TRUE(db);
  auto controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
  db->setOpenDatabaseGuiCtrl(controller);
  controller->showOpenDatabaseMainGUI(db.get());
  KvCDAccount* giro = accountNumbered(*db, QStringLiteral("1234567"));
  ASSERT_TRUE(giro);

  KvImportOFXGuiCtrl* ctrl = openOFXSheet(
      *db, controller.get(), QUrl::fromLocalFile(qEnvironmentVariable(kStatementVariable)));
  ASSERT_TRUE(ctrl);
  // The credit card unticked by a click on its box, the bank account's entries accepted.
  QTableWidget* table = ctrl->accountsView()->accountsTableView();
  const QRect box = table->visualItemRect(table->item(1, KvImportOFXAccountsView::ImportColumn));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(box.x() + 10, box.center().y()));
  ASSERT_FALSE(ctrl->accountsView()->isRowChecked(1));
  QTest::mouseClick(ctrl->cancelAcceptView()->acceptButton(), Qt::LeftButton);
  ASSERT_TRUE(
      waitFor([&] { return entryTitlesOf(*db, giro).size() == 2 && !db->isAnyImportRunning(); }));
  std::cout << kImportedLine.constData() << std::endl;
  // Killed by the parent; never quits on its own within the bound.
  kvtest::waitUntil([] { return false; }, std::chrono::seconds(120));
  ADD_FAILURE() << "the parent did not end this process";
}

TEST(AppAutosave, AnImportThroughTheWindowOutlivesAKillFiveSecondsLater) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = QDir(dir.path()).filePath(QStringLiteral("1B2C - Autosave.kvdb"));
  {
    std::unique_ptr<KvCOpenDatabaseManager> db = openHeadless(path);
    ASSERT_TRUE(db);
    db->setLastRunningSetupVersion(2);
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
    giro->setTitle(QStringLiteral("Giro"));
    giro->setCurrency(QStringLiteral("EUR"));
    giro->setAccount_id(QStringLiteral("1234567"));
    db->managedObjectContext()->processPendingChanges();
    ASSERT_TRUE(db->saveChanges(nullptr));
    db->waitForCryptAndSyncThread();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
  const QString statement = QDir(dir.path()).filePath(QStringLiteral("statement.ofx"));
  {
    QFile file(statement);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bankAndCardOFX());
  }

  // The child's test main gives it a private home of its own.
  QProcessEnvironment environment = kvtest::childTestEnvironment();
  environment.insert(QString::fromLatin1(kDatabaseVariable), path);
  environment.insert(QString::fromLatin1(kStatementVariable), statement);
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QCoreApplication::applicationFilePath(),
              {QStringLiteral("--gtest_filter=AppAutosaveChild.*")});
  QByteArray said;
  const bool imported = kvtest::waitUntil(
      [&] {
        said += child.readAllStandardOutput();
        return said.contains(kImportedLine) || child.state() == QProcess::NotRunning;
      },
      std::chrono::seconds(180));
  ASSERT_TRUE(imported && said.contains(kImportedLine)) << said.toStdString();

  // Five seconds after the import the program dies without a chance to save.
  kvtest::waitUntil([&] { return child.state() == QProcess::NotRunning; }, std::chrono::seconds(5));
  ASSERT_EQ(child.state(), QProcess::Running) << said.toStdString();
  ::kill(pid_t(child.processId()), SIGKILL);
  ASSERT_TRUE(child.waitForFinished(30000));
  EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

  // The lock of the killed process is taken over, and the entries are in the store.
  std::unique_ptr<KvCOpenDatabaseManager> db = openHeadless(path);
  ASSERT_TRUE(db);
  KvCDAccount* giro = accountNumbered(*db, QStringLiteral("1234567"));
  ASSERT_TRUE(giro);
  EXPECT_EQ(entryTitlesOf(*db, giro),
            (QStringList{QStringLiteral("Rent January"), QStringLiteral("Salary")}));
  db->closeDatabaseWithSaveingWithCloudSync(false, false);
}
