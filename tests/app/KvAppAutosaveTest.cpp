// Changes reach the disk without quitting. The application (its services and the real database
// window on a database opened with a password) runs in a child process of this test program with
// a private home; a file is imported through the window, the child is killed with SIGKILL five
// seconds later, and the database opened again holds the imported entries. Likewise what the
// user typed and committed with Tab, whatever field holds the focus afterwards.
#include "../gui/import/OFXImportSheetSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTableWidget>

#include "KvAppEntityManagerFactory.h"
#include "KvAppServices.h"
#include "KvButton.h"
#include "KvCUserDialogManager.h"
#include "WindowFocus.h"
#include "KvImportOFXAccountsView.h"
#include "KvImportOFXCancelAcceptView.h"
#include "KvAccountSettings.h"
#include "KvAccountsSectionGuiCtrl.h"
#include "KvAmountEditorView.h"
#include "KvCTransactionsManager.h"
#include "KvEntryPaneGuiCtrl.h"
#include "KvFunctionBarButton.h"
#include "KvGeneralSettingsPaneCtrl.h"
#include "KvOsxDBWindow.h"
#include "KvSearchField.h"
#include "KvTextField.h"
#include "KvTextView.h"
#include "KvTransactionListCtrl.h"
#include "KvTransactionListGuiCtrl.h"
#include "KvTransactionListPaneCtrl.h"
#include "KvTransactionSearchBar.h"
#include "KvTransferPartnerChooser.h"

#include <signal.h>

#include <iostream>

namespace autosavetest {

const QString kPassword = QStringLiteral("Absturz vor dem Sichern?");
// Set by the parent: the database and the statement the child imports.
const char* const kDatabaseVariable = "KV_AUTOSAVE_TEST_DATABASE";
const char* const kStatementVariable = "KV_AUTOSAVE_TEST_STATEMENT";
const QByteArray kImportedLine = "imported through the window";
// Set by the parent: what the child types (one of the sequences below).
const char* const kSequenceVariable = "KV_AUTOSAVE_TEST_SEQUENCE";
const QByteArray kTypedLine = "typed through the window";
const QByteArray kSavedLine = "nothing left to save";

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

// The window of `view` in front with the keys, as the window manager makes a window the user
// works in (the entry inspector is a window of its own).
void activate(QWidget* view) {
  if (!view) return;
  QWidget* window = view->window();
  window->activateWindow();
  QApplication::setActiveWindow(window);
}

bool holds(const QWidget* view) {
  const QWidget* focus = QApplication::focusWidget();
  return view && focus && (view == focus || view->isAncestorOf(focus));
}

std::string focusName() {
  const QWidget* focus = QApplication::focusWidget();
  return focus ? focus->metaObject()->className() : "no focus";
}

// A database with the account "Giro" (1234567) holding one entry "Rent".
void createLedger(const QString& path) {
  std::unique_ptr<KvCOpenDatabaseManager> db = openHeadless(path);
  ASSERT_TRUE(db);
  db->setLastRunningSetupVersion(2);
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  KvCDAccount* giro = accounts->addNewAccountToAccountList(nullptr);
  giro->setTitle(QStringLiteral("Giro"));
  giro->setCurrency(QStringLiteral("EUR"));
  giro->setAccount_id(QStringLiteral("1234567"));
  auto* transactions = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  ASSERT_TRUE(transactions);
  KvCDEntry* rent = transactions->addNewTransactionWithDateAmountToAccount(
      QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC), kvp::Decimal::fromString(u"-700"), giro);
  ASSERT_TRUE(rent);
  rent->setTitle(QStringLiteral("Rent"));
  db->managedObjectContext()->processPendingChanges();
  ASSERT_TRUE(db->saveChanges(nullptr));
  db->waitForCryptAndSyncThread();
  db->closeDatabaseWithSaveingWithCloudSync(false, false);
}

KvCDEntry* entryTitled(KvCOpenDatabaseManager& db, const QString& title) {
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  for (kvp::ManagedObject* object :
       db.managedObjectContext()->executeFetchRequest(request).value_or(
           QList<kvp::ManagedObject*>()))
    if (auto* entry = dynamic_cast<KvCDEntry*>(object))
      if (!entry->isDeleted() && entry->title() == title) return entry;
  return nullptr;
}

// The entry pane of `entry` in the window, shown as a click in the list shows it.
KvEntryInspectorGuiCtrl* inspectorOf(KvOpenDatabaseGuiCtrl& gui, KvCDEntry* entry,
                                     KvTransactionListGuiCtrl** listOut = nullptr) {
  gui.showEntryInTransactionGui(entry);
  QCoreApplication::processEvents();
  auto* section = dynamic_cast<KvAccountsSectionGuiCtrl*>(gui.currentSectionGuiController());
  auto* pane =
      section ? dynamic_cast<KvTransactionListPaneCtrl*>(section->currentContentCtrl()) : nullptr;
  KvTransactionListGuiCtrl* list = pane ? pane->transactionListGuiCtrl() : nullptr;
  if (listOut) *listOut = list;
  return list ? list->inspector() : nullptr;
}

// Selects the title's text and types `title` over it, then Tab.
void retypeTitle(KvEntryInspectorGuiCtrl* inspector, const QString& title) {
  ASSERT_TRUE(inspector);
  activate(inspector->titleField());
  inspector->titleField()->becomeFirstResponder();
  ASSERT_TRUE(importsheettest::waitFor([&] { return holds(inspector->titleField()); }))
      << focusName();
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(QApplication::focusWidget(), title);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  ASSERT_FALSE(holds(inspector->titleField())) << "Tab did not leave the title";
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

// The child's part of the sequences: runs only when the parent below starts it. Types one
// sequence into the window, says so, says when nothing is left to save, and runs on until it
// is killed.
TEST(AppAutosaveChild, TypesASequenceThroughTheWindowAndRunsOn) {
  const QString path = qEnvironmentVariable(kDatabaseVariable);
  const QString sequence = qEnvironmentVariable(kSequenceVariable);
  if (path.isEmpty() || sequence.isEmpty()) GTEST_SKIP() << "started by AppAutosave";
  KvAppServices::installServices();
  std::unique_ptr<KvCOpenDatabaseManager> db = openHeadless(path);
  ASSERT_TRUE(db);
  auto controller = std::make_shared<KvOpenDatabaseGuiCtrl>();
  db->setOpenDatabaseGuiCtrl(controller);
  controller->showOpenDatabaseMainGUI(db.get());
  QWidget* window = controller->mainWindow();
  ASSERT_TRUE(window);
  window->show();
  ASSERT_TRUE(kvtest::activateAndWait(window));
  // What the opening itself changed is on disk before the user starts.
  ASSERT_TRUE(waitFor([&] { return !db->hasChangesToSave(); }, 30000));
  KvCDEntry* rent = entryTitled(*db, QStringLiteral("Rent"));
  ASSERT_TRUE(rent);

  if (sequence == QLatin1String("new entry")) {
    // "+", an amount, Tab, a title, Tab: the cursor rests in the payee.
    KvTransactionListGuiCtrl* list = nullptr;
    KvEntryInspectorGuiCtrl* inspector = inspectorOf(*controller, rent, &list);
    ASSERT_TRUE(list && list->transactionListCtrl()->addTransactionButton());
    QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
    inspector = list->inspector();
    ASSERT_TRUE(inspector);
    activate(inspector->amountField());
    ASSERT_TRUE(waitFor([&] { return holds(inspector->amountField()); })) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("42"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(holds(inspector->titleField())) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Bakery"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(holds(inspector->transferPartnerChooser())) << focusName();
    ASSERT_TRUE(entryTitled(*db, QStringLiteral("Bakery"))) << "the title was not committed";
  } else if (sequence == QLatin1String("edited title")) {
    retypeTitle(inspectorOf(*controller, rent), QStringLiteral("Rent March"));
    ASSERT_TRUE(entryTitled(*db, QStringLiteral("Rent March")));
  } else if (sequence == QLatin1String("search field")) {
    // A committed title, then the search field takes the focus and a query is typed.
    KvTransactionListGuiCtrl* list = nullptr;
    retypeTitle(inspectorOf(*controller, rent, &list), QStringLiteral("Rent April"));
    ASSERT_TRUE(list);
    auto* section =
        dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
    ASSERT_TRUE(section);
    section->searchAction(nullptr);
    ASSERT_TRUE(list->searchBar() && list->searchBar()->searchField());
    activate(list->searchBar()->searchField());
    list->searchBar()->searchField()->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(waitFor([&] { return holds(list->searchBar()->searchField()); })) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Ren"));
  } else if (sequence == QLatin1String("new account")) {
    // The new account's name field takes the focus and keeps it.
    controller->openAccountGui(nullptr);
    auto* section =
        dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
    ASSERT_TRUE(section);
    section->addOrganizerObject(nullptr);
    auto* settings = dynamic_cast<KvAccountSettings*>(section->currentContentCtrl());
    auto* pane =
        settings ? dynamic_cast<KvGeneralSettingsPaneCtrl*>(settings->currentPane()) : nullptr;
    ASSERT_TRUE(pane);
    activate(pane->accountNameField());
    ASSERT_TRUE(waitFor([&] { return holds(pane->accountNameField()); })) << focusName();
  } else {
    FAIL() << "unknown sequence " << sequence.toStdString();
  }
  std::cout << kTypedLine.constData() << std::endl;
  if (waitFor([&] { return !db->hasChangesToSave(); }, 60000))
    std::cout << kSavedLine.constData() << std::endl;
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

// What the user committed with Tab, a new entry or a new account, reaches the disk within
// seconds whatever field holds the focus afterwards: the cursor resting in the payee, a search
// field being typed into, a new account's name field. The child is killed as soon as it has
// nothing left to save (or when it still has, shortly before the latest time of the save) and
// the database opened again holds the change.
TEST(AppAutosave, WhatIsCommittedOutlivesAKillWhateverFieldHoldsTheFocus) {
  struct Sequence {
    const char* name;
    QStringList titles;  // the account's entries afterwards
    int newAccounts;     // accounts more than before
  };
  const Sequence sequences[] = {
      {"new entry", {QStringLiteral("Bakery"), QStringLiteral("Rent")}, 0},
      {"edited title", {QStringLiteral("Rent March")}, 0},
      {"search field", {QStringLiteral("Rent April")}, 0},
      {"new account", {QStringLiteral("Rent")}, 1},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("1B2D - Typed.kvdb"));
    createLedger(path);
    if (testing::Test::HasFatalFailure()) return;
    const auto accountCount = [&] {
      std::unique_ptr<KvCOpenDatabaseManager> db = openHeadless(path);
      const auto* user = db ? dynamic_cast<const KvCDUser*>(db->currentUser()) : nullptr;
      const int count = user && user->mainAccountList()
                            ? int(user->mainAccountList()->allIncludesAccounts().size())
                            : -1;
      if (db) db->closeDatabaseWithSaveingWithCloudSync(false, false);
      return count;
    };
    const int accountsBefore = accountCount();
    ASSERT_GE(accountsBefore, 1);

    QProcessEnvironment environment = kvtest::childTestEnvironment();
    environment.insert(QString::fromLatin1(kDatabaseVariable), path);
    environment.insert(QString::fromLatin1(kSequenceVariable), QString::fromLatin1(sequence.name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=AppAutosaveChild.TypesASequence*")});
    QByteArray said;
    const auto hears = [&](const QByteArray& line, std::chrono::milliseconds bound) {
      return kvtest::waitUntil(
                 [&] {
                   said += child.readAllStandardOutput();
                   return said.contains(line) || child.state() == QProcess::NotRunning;
                 },
                 bound) &&
             said.contains(line);
    };
    ASSERT_TRUE(hears(kTypedLine, std::chrono::seconds(180))) << said.toStdString();
    // A few seconds of quiet: well before the latest time, which saves whatever holds it back.
    const bool saved = hears(
        kSavedLine, std::chrono::milliseconds(KvCOpenDatabaseManager::kAutosaveLatestMs - 1000));
    ASSERT_EQ(child.state(), QProcess::Running) << said.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_TRUE(saved) << "not saved within a few seconds";

    std::unique_ptr<KvCOpenDatabaseManager> db = openHeadless(path);
    ASSERT_TRUE(db);
    KvCDAccount* giro = accountNumbered(*db, QStringLiteral("1234567"));
    ASSERT_TRUE(giro);
    EXPECT_EQ(entryTitlesOf(*db, giro), sequence.titles);
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
    db.reset();
    EXPECT_EQ(accountCount(), accountsBefore + sequence.newAccounts);
  }
}
