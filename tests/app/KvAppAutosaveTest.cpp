// Changes reach the disk without quitting. The application (its services and the real database
// window on a database opened with a password) runs in a child process of this test program with
// a private home; a file is imported through the window, the child is killed with SIGKILL five
// seconds later, and the database opened again holds the imported entries. Likewise what the
// user typed and committed with Tab, whatever field holds the focus afterwards; text typed and
// left in its field, taken in by the save at its latest time without disturbing the edit; and an
// edit made before an import's file panel that is left open.
#include "../gui/import/OFXImportSheetSupport.h"

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTableWidget>

#include "AppWindowTestSupport.h"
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
#include "KvCDateFormatter.h"
#include "KvDateTextView.h"
#include "KvAppOrganizer.h"
#include "KvOrganizerGuiCtrl.h"
#include "KvOrganizerMacView.h"
#include "KvOrganizerTitleEditor.h"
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

#include <algorithm>
#include <iostream>

namespace autosavetest {

const QString kPassword = QStringLiteral("Absturz vor dem Sichern?");
// Set by the parent: the database and the statement the child imports.
const char* const kDatabaseVariable = "KV_AUTOSAVE_TEST_DATABASE";
const char* const kStatementVariable = "KV_AUTOSAVE_TEST_STATEMENT";
const QByteArray kImportedLine = "imported through the window";
// Set by the parent: what the child types (one of the sequences below).
const char* const kSequenceVariable = "KV_AUTOSAVE_TEST_SEQUENCE";
// Set by the parent when the child's save is to come sooner than the real latest time: that
// time in milliseconds (the quiet wait shortened with it).
const char* const kLatestVariable = "KV_AUTOSAVE_TEST_LATEST_MS";
const QByteArray kTypedLine = "typed through the window";
const QByteArray kSavedLine = "nothing left to save";
const QByteArray kFieldKeptLine = "the field is as it was";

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

using kvtest::activate;
using kvtest::focusName;
using kvtest::holds;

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

// What the field with the focus shows and where its caret and selection lie, with its undo; the
// same before and after a save on its own that took its text in.
std::string fieldState() {
  QWidget* focus = QApplication::focusWidget();
  if (!focus) return "no focus";
  std::string state = focus->metaObject()->className();
  if (const auto* line = qobject_cast<const QLineEdit*>(focus)) {
    state += " '" + line->text().toStdString() + "' caret " +
             std::to_string(line->cursorPosition()) + " selected '" +
             line->selectedText().toStdString() + "' undo " +
             (line->isUndoAvailable() ? "yes" : "no");
  } else if (const auto* text = qobject_cast<const QPlainTextEdit*>(focus)) {
    state += " '" + text->toPlainText().toStdString() + "' anchor " +
             std::to_string(text->textCursor().anchor()) + " caret " +
             std::to_string(text->textCursor().position()) + " undo " +
             (text->document()->isUndoAvailable() ? "yes" : "no");
  }
  return state;
}

QStringList accountTitlesOf(KvCOpenDatabaseManager& db) {
  const auto* user = dynamic_cast<const KvCDUser*>(db.currentUser());
  QStringList titles;
  if (user && user->mainAccountList())
    for (KvCDAccount* account : user->mainAccountList()->allIncludesAccounts())
      titles << account->title();
  titles.sort();
  return titles;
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
  if (const int latest = qEnvironmentVariableIntValue(kLatestVariable); latest > 0)
    db->setAutosaveDelaysForTesting(std::min(latest, KvCOpenDatabaseManager::kAutosaveDelayMs),
                                    latest);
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
  } else if (sequence == QLatin1String("title left")) {
    // "+", an amount, Tab, a title, and the caret stays in the title.
    KvTransactionListGuiCtrl* list = nullptr;
    inspectorOf(*controller, rent, &list);
    ASSERT_TRUE(list && list->transactionListCtrl()->addTransactionButton());
    QTest::mouseClick(list->transactionListCtrl()->addTransactionButton(), Qt::LeftButton);
    KvEntryInspectorGuiCtrl* inspector = list->inspector();
    ASSERT_TRUE(inspector);
    activate(inspector->amountField());
    ASSERT_TRUE(waitFor([&] { return holds(inspector->amountField()); })) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("77.77"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_TRUE(holds(inspector->titleField())) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Vor dem Kill"));
  } else if (sequence == QLatin1String("title appended")) {
    // Text added to a title, three of its letters selected with the keys, and left there.
    KvEntryInspectorGuiCtrl* inspector = inspectorOf(*controller, rent);
    ASSERT_TRUE(inspector);
    activate(inspector->titleField());
    inspector->titleField()->becomeFirstResponder();
    ASSERT_TRUE(waitFor([&] { return holds(inspector->titleField()); })) << focusName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral(" geaendert"));
    for (int i = 0; i < 3; ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left, Qt::ShiftModifier);
  } else if (sequence == QLatin1String("comment left")) {
    KvEntryInspectorGuiCtrl* inspector = inspectorOf(*controller, rent);
    ASSERT_TRUE(inspector && inspector->commentTextView());
    activate(inspector->commentTextView());
    inspector->commentTextView()->becomeFirstResponder();
    ASSERT_TRUE(waitFor([&] { return holds(inspector->commentTextView()); })) << focusName();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Miete bar"));
  } else if (sequence == QLatin1String("date left")) {
    // Another date typed over the entry's, in the form the field shows, and left there.
    KvEntryInspectorGuiCtrl* inspector = inspectorOf(*controller, rent);
    ASSERT_TRUE(inspector && inspector->dateField() && inspector->dateField()->dateField());
    KvTextField* field = inspector->dateField()->dateField();
    activate(field);
    field->becomeFirstResponder();
    ASSERT_TRUE(waitFor([&] { return holds(field); })) << focusName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(),
                     KvCDateFormatter::standardDateFormatter()->stringFromDate(
                         QDateTime(QDate(2026, 3, 15), QTime(12, 0), Qt::UTC)));
    // The date picker opens beside the field; offscreen it takes the activation that a window
    // manager leaves with the field's window, which gets it back here.
    waitFor([&] { return inspector->dateField()->datePickerWindow() != nullptr; }, 2000);
    activate(field);
    ASSERT_TRUE(waitFor([&] { return holds(field) && QApplication::focusWidget(); }))
        << focusName();
  } else if (sequence == QLatin1String("refused amount left")) {
    // A committed title, then an amount the field cannot read, left in the amount field.
    KvEntryInspectorGuiCtrl* inspector = inspectorOf(*controller, rent);
    retypeTitle(inspector, QStringLiteral("Rent May"));
    activate(inspector->amountField());
    inspector->amountField()->becomeFirstResponder();
    ASSERT_TRUE(waitFor([&] { return holds(inspector->amountField()); })) << focusName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("7?0"));
  } else if (sequence == QLatin1String("account name left")) {
    // A new account's name typed into its field and left there.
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
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Tagesgeld"));
  } else if (sequence == QLatin1String("sidebar rename left")) {
    // The account's row clicked in the sidebar, Return, a new name over the old, left there.
    controller->openAccountGui(nullptr);
    auto* section =
        dynamic_cast<KvAccountsSectionGuiCtrl*>(controller->currentSectionGuiController());
    auto* organizer = section ? dynamic_cast<KvAppOrganizer*>(section->organizer()) : nullptr;
    KvOrganizerGuiCtrl* sidebar = organizer ? organizer->organizerCtrl() : nullptr;
    ASSERT_TRUE(sidebar);
    KvCDAccount* giro = accountNumbered(*db, QStringLiteral("1234567"));
    ASSERT_TRUE(giro);
    QTest::mouseClick(sidebar->organizerView(), Qt::LeftButton, Qt::NoModifier,
                      sidebar->frameOfElement(giro).center().toPoint());
    ASSERT_TRUE(waitFor(
        [&] { return section->selectedOrganizerElements() == QList<KvOrganizerElement>{giro}; }));
    // The account's pane shown on the click settles before the renaming starts.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    activate(sidebar->organizerView());
    ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    QTest::keyClick(sidebar->organizerView(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] {
      return sidebar->organizerView()->titleEditor() &&
             holds(sidebar->organizerView()->titleEditor());
    })) << focusName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Girokonto"));
  } else if (sequence == QLatin1String("csv panel")) {
    // A committed title, then "Import CSV…" with its file panel left open.
    retypeTitle(inspectorOf(*controller, rent), QStringLiteral("Rent June"));
    ASSERT_TRUE(entryTitled(*db, QStringLiteral("Rent June")));
    controller->importCSVFile(nullptr);
    ASSERT_TRUE(waitFor(
        [&] { return controller->importPanel() && controller->importPanel()->isVisible(); }));
  } else {
    FAIL() << "unknown sequence " << sequence.toStdString();
  }
  const std::string typedState = fieldState();
  std::cout << kTypedLine.constData() << std::endl;
  // Saved: nothing committed waits, and no typed text waits to be taken in.
  if (waitFor([&] { return !db->hasChangesToSave() && !controller->isUserEditingInDatabaseGUI(); },
              60000)) {
    std::cout << kSavedLine.constData() << std::endl;
    // The save left the field as the user left it; a file panel is still open.
    const std::string savedState = fieldState();
    if (savedState == typedState &&
        (sequence != QLatin1String("csv panel") ||
         (controller->importPanel() && controller->importPanel()->isVisible())))
      std::cout << kFieldKeptLine.constData() << std::endl;
    else
      std::cout << "typed: " << typedState << " saved: " << savedState << std::endl;
  }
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

// Text typed and left in its field (an inspector line, a new account's name, a text view, the
// sidebar's rename field) and an edit made before a file panel that is left open reach the disk
// by the latest time of the save without the user leaving the field: the save takes the text in
// as leaving would, and the field keeps the focus, its caret, its selection and its undo. An
// amount the field cannot read is left out. The child is killed a few seconds after that latest
// time (or once it has saved); the database opened again holds the text. One sequence waits for
// the real latest time; the others shorten it through the test hook.
TEST(AppAutosave, TextLeftInItsFieldOutlivesAKillAfterTheLatestTime) {
  constexpr int kShortLatestMs = 1500;
  struct Sequence {
    const char* name;
    QStringList titles;  // the account's entries afterwards
    QString newAccount;  // an account's title that is there afterwards
    QString rentComment;
    const char* rentAmount;  // the amount of the entry first titled "Rent"
    const char* newAmount;   // the amount of the entry titled "Vor dem Kill"
  };
  const Sequence sequences[] = {
      {"title left",
       {QStringLiteral("Rent"), QStringLiteral("Vor dem Kill")},
       {},
       {},
       "-700",
       "77.77"},
      {"title appended", {QStringLiteral("Rent geaendert")}, {}, {}, "-700", nullptr},
      {"comment left", {QStringLiteral("Rent")}, {}, QStringLiteral("Miete bar"), "-700", nullptr},
      {"date left", {QStringLiteral("Rent")}, {}, {}, "-700", nullptr},
      {"refused amount left", {QStringLiteral("Rent May")}, {}, {}, "-700", nullptr},
      {"account name left",
       {QStringLiteral("Rent")},
       QStringLiteral("Tagesgeld"),
       {},
       "-700",
       nullptr},
      {"sidebar rename left",
       {QStringLiteral("Rent")},
       QStringLiteral("Girokonto"),
       {},
       "-700",
       nullptr},
      {"csv panel", {QStringLiteral("Rent June")}, {}, {}, "-700", nullptr},
  };
  for (const Sequence& sequence : sequences) {
    SCOPED_TRACE(sequence.name);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = QDir(dir.path()).filePath(QStringLiteral("1B2E - Left.kvdb"));
    createLedger(path);
    if (testing::Test::HasFatalFailure()) return;
    QString rentID;
    {
      std::unique_ptr<KvCOpenDatabaseManager> db = openHeadless(path);
      ASSERT_TRUE(db);
      KvCDEntry* rent = entryTitled(*db, QStringLiteral("Rent"));
      ASSERT_TRUE(rent);
      rentID = rent->sync_unique_id();
      db->closeDatabaseWithSaveingWithCloudSync(false, false);
    }

    QProcessEnvironment environment = kvtest::childTestEnvironment();
    environment.insert(QString::fromLatin1(kDatabaseVariable), path);
    environment.insert(QString::fromLatin1(kSequenceVariable), QString::fromLatin1(sequence.name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The first sequence waits for the real latest time.
    const bool realTime = &sequence == &sequences[0];
    const int latestMs = realTime ? KvCOpenDatabaseManager::kAutosaveLatestMs : kShortLatestMs;
    if (!realTime)
      environment.insert(QString::fromLatin1(kLatestVariable), QString::number(latestMs));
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
    // Five seconds past the latest time, counted from the end of the typing.
    const bool saved = hears(kSavedLine, std::chrono::milliseconds(latestMs + 5000));
    hears(kFieldKeptLine, std::chrono::seconds(5));
    ASSERT_EQ(child.state(), QProcess::Running) << said.toStdString();
    ::kill(pid_t(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_TRUE(saved) << "not saved by the latest time";
    EXPECT_TRUE(said.contains(kFieldKeptLine)) << said.toStdString();

    std::unique_ptr<KvCOpenDatabaseManager> db = openHeadless(path);
    ASSERT_TRUE(db);
    KvCDAccount* giro = accountNumbered(*db, QStringLiteral("1234567"));
    ASSERT_TRUE(giro);
    EXPECT_EQ(entryTitlesOf(*db, giro), sequence.titles);
    KvCDEntry* rent = nullptr;
    for (KvCDEntry* entry : [&] {
           QList<KvCDEntry*> all;
           for (const QString& title : sequence.titles)
             if (KvCDEntry* found = entryTitled(*db, title)) all << found;
           return all;
         }())
      if (entry->sync_unique_id() == rentID) rent = entry;
    // Checked on: every sequence runs, whatever an earlier one found.
    EXPECT_TRUE(rent);
    if (rent) {
      EXPECT_EQ(rent->amount(), kvp::Decimal::fromString(QString::fromLatin1(sequence.rentAmount)));
      EXPECT_EQ(rent->comment(), sequence.rentComment);
    }
    if (sequence.newAmount) {
      KvCDEntry* added = entryTitled(*db, QStringLiteral("Vor dem Kill"));
      EXPECT_TRUE(added);
      if (added)
        EXPECT_EQ(added->amount().abs(),
                  kvp::Decimal::fromString(QString::fromLatin1(sequence.newAmount)));
    }
    if (rent && sequence.name == std::string("date left"))
      EXPECT_EQ(rent->date().toUTC().date(), QDate(2026, 3, 15));
    else if (rent)
      EXPECT_EQ(rent->date().toUTC().date(), QDate(2026, 3, 1));
    if (!sequence.newAccount.isEmpty())
      EXPECT_TRUE(accountTitlesOf(*db).contains(sequence.newAccount))
          << accountTitlesOf(*db).join(u',').toStdString();
    db->closeDatabaseWithSaveingWithCloudSync(false, false);
  }
}
