// The finances section's commands: the deletion question's texts and pictures, the deletion by
// groups, a new account, and the window's search, print, duplicate and CSV export.
#include "FinancesTestSupport.h"
#include "KvCDEntry.h"
#include "KvCTransactionsManager.h"
#include "KvError.h"
#include "Localization.h"
#include "NotificationCenter.h"

namespace {

using fintest::FinancesFixture;

// Checks how the finances section words its deletion question and how its window commands reach
// the content pane. Expected texts go through loc, so they follow the active translation instead
// of fixed wording. Deletion takes two steps: deletionQuestionForElements builds an error object,
// and the action of its first button deletes the elements it was built for. The other commands
// depend on the selection, which decides the pane; the pane's kind and state decide what is
// available, and it records the calls that arrive.
QString loc(const char* key) { return kvp::tr(key); }

TEST_F(FinancesFixture, DeletionQuestionTexts) {
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  // A null parent puts the new folder at the top level.
  KvCDAccountList* listed = accounts->addNewAccountListToAccountList(nullptr);
  listed->setTitle(QStringLiteral("Banks"));
  KvCDAccount* withIban = accounts->addNewAccountToAccountList(listed);
  withIban->setTitle(QStringLiteral("Giro"));
  withIban->setBic(QStringLiteral("GENODEF1XXX"));
  withIban->setIban(QStringLiteral("DE02120300000000202051"));
  KvCDAccount* codeOnly = accounts->addNewAccountToAccountList(listed);
  codeOnly->setTitle(QString());
  // This account has neither title, BIC nor IBAN, so its line in the folder question must fall
  // back to the placeholder title and the bank code.
  codeOnly->setBank_id(QStringLiteral("12030000"));
  KvCDAccount* untitled = accounts->addNewAccountToAccountList(nullptr);
  untitled->setTitle(QString());
  KvCDBudget* unnamed = dynamic_cast<KvCDBudget*>(elements["B1"].object);
  // Changes the shared budget for the whole test. The rows with three elements use it too, but
  // their texts name no element.
  unnamed->setName(QString());
  const QString folderDesc = loc("_ACCOUNT_FOLDER_DELETE_QUESTION_DESC");

  const struct {
    const char* name;
    QList<KvOrganizerElement> elements;
    QString message, info;
    // Number of nested warnings. A mixed selection with an account carries the account warning as
    // one sub-error; a single account has it as its main text, so its count is 0.
    int subErrors;
  } rows[] = {
      {"untitled account",
       {untitled},
       loc("_ACCOUNT_DELETE_QUESTION").arg(loc("_NO_TITLE")),
       loc("_ACCOUNT_DELETE_QUESTION_DESC"),
       0},
      {"folder with two accounts",
       {listed},
       loc("_ACCOUNT_FOLDER_DELETE_QUESTION").arg(QStringLiteral("Banks")),
       folderDesc + QStringLiteral("\n\nGiro (GENODEF1XXX, DE02120300000000202051)\n") +
           loc("_ACCOUNT_WITHOUT_TITLE") + QStringLiteral(" (12030000)\n"),
       0},
      {"empty folder",
       {elements["F2"]},
       loc("_ACCOUNT_FOLDER_DELETE_QUESTION").arg(QStringLiteral("Empty one")),
       folderDesc + QStringLiteral("\n\n") + loc("_ACCOUNTS_NONE"),
       0},
      {"unnamed budget",
       {unnamed},
       loc("_BUDGET_DELETE_QUESTION").arg(loc("_BUDGET_WITHOUT_NAME")),
       loc("_BUDGET_DELETE_QUESTION_DESC"),
       0},
      {"depot",
       {elements["SL"]},
       loc("_STOCK_FOLDER_DELETE_QUESTION").arg(QStringLiteral("Depot")),
       loc("_STOCK_FOLDER_DELETE_QUESTION_DESC"),
       0},
      {"three with one account",
       {elements["B1"], elements["A1"], elements["S1"]},
       loc("_MULTI_DELETE_QUESTION"),
       loc("_MULTI_DELETE_QUESTION_DESC"),
       1},
      {"three without account",
       {elements["B1"], elements["F2"], elements["S1"]},
       loc("_MULTI_DELETE_QUESTION"),
       loc("_MULTI_DELETE_QUESTION_DESC"),
       0},
  };
  // The section is fetched after the accounts and names have been set up, and every row then asks
  // the same section.
  KvAccountsSectionGuiCtrl* section = finances();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    KvErrorPtr question = section->deletionQuestionForElements(row.elements);
    ASSERT_TRUE(question);
    EXPECT_EQ(question->title(), row.message);
    EXPECT_EQ(question->error_description(), row.info);
    // Must stop the test on a mismatch, because first() below may not be called on an empty list.
    ASSERT_EQ(question->subErrors().size(), row.subErrors);
    if (row.subErrors) {
      EXPECT_EQ(question->subErrors().first()->title(), loc("_ACCOUNTS"));
      EXPECT_EQ(question->subErrors().first()->error_description(),
                loc("_ACCOUNT_DELETE_QUESTION_DESC"));
    }
    // Several elements show the application's icon at 64 × 64.
    if (row.elements.size() > 1) {
      EXPECT_EQ(question->image().size(), QSize(64, 64));
    }
    const auto buttons = question->buttonDefinitions();
    // Delete comes first; the deletion test below relies on this position when it takes the first
    // button.
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->name(), loc("_DELETE"));
  }
  // A chip-card reader has nothing to delete and is never asked about.
  EXPECT_FALSE(section->deletionQuestionForElements({elements["R"]}));
  // An empty selection gives no question at all, so callers have to expect a null result.
  EXPECT_FALSE(section->deletionQuestionForElements({}));
}

TEST_F(FinancesFixture, DeletionRunsByGroupsClearingTheSelectionPerGroupAndSkipsReaders) {
  KvAccountsSectionGuiCtrl* section = finances();
  section->selectOrganizerElements(pick("B1 A1"));
  // Counts how often the selection becomes empty, which shows how many groups the deletion went
  // through.
  int clears = 0;
  // The callback refers to local variables of this test, so the observer has to be removed before
  // they go out of scope.
  const auto token = kvp::NotificationCenter::defaultCenter().addObserver(
      KvOrganizerGuiCtrlInterface::selectedElementsChangedNotification(), nullptr,
      [&](const kvp::Notification&) {
        // Notifications that still report selected elements are not counted.
        if (section->selectedOrganizerElements().isEmpty()) ++clears;
      });
  // The delete button of the question carries the elements.
  KvErrorPtr question = section->deletionQuestionForElements(pick("B1 A1 R"));
  ASSERT_TRUE(question);
  const auto button = question->buttonDefinitions().first();
  // Calls the action directly with its target, as the button would, so no dialog has to be shown.
  button->action()(button->target(), QVariant());
  kvp::NotificationCenter::defaultCenter().removeObserver(token);
  EXPECT_TRUE(elements["B1"].object->isDeleted());
  EXPECT_TRUE(elements["A1"].object->isDeleted());
  EXPECT_EQ(clears, 2);  // budgets, then accounts
  // With everything selected now deleted, no content pane may stay behind; the placeholder for an
  // empty selection takes its place.
  EXPECT_EQ(section->currentContentCtrl(), nullptr);
  EXPECT_TRUE(section->noSelectionCtrl());
}

TEST_F(FinancesFixture, NewAccountGoesIntoTheSelectedFolderAndOpensItsSettings) {
  KvAccountsSectionGuiCtrl* section = finances();
  section->selectOrganizerElements(pick("A3"));  // an account: its folder is the target
  section->addOrganizerObject(nullptr);
  const QList<KvOrganizerElement> selection = section->selectedOrganizerElements();
  ASSERT_EQ(selection.size(), 1);
  // The cast proves that an account was created and selected, not a folder or another kind of
  // element.
  auto* created = dynamic_cast<KvCDAccount*>(selection.first().object);
  ASSERT_TRUE(created);
  EXPECT_NE(created, elements["A3"].object);
  // The new account is a sibling of the selected one, in the same folder, not a child of it.
  EXPECT_EQ(created->list(), elements["F1"].object);
  EXPECT_TRUE(section->elementSettingsShown());
  ASSERT_TRUE(pane());
  EXPECT_EQ(pane()->kind(), KvFinancesContentCtrl::Kind::AccountSettings);
  // A second new account keeps settings mode on, showing the new one.
  section->addOrganizerObject(nullptr);
  EXPECT_TRUE(section->elementSettingsShown());
  EXPECT_EQ(pane()->kind(), KvFinancesContentCtrl::Kind::AccountSettings);
}

TEST_F(FinancesFixture, WindowCommandsActOnTheContentController) {
  KvAccountsSectionGuiCtrl* section = finances();
  // Without a selection there is no pane to ask, and each of the four commands must answer no.
  EXPECT_FALSE(section->isSearchAvailable() || section->isPrintAvailable() ||
               section->isDuplicateAvailable() || section->isCSVExportAvailable());
  section->selectOrganizerElements(pick("A1"));
  ASSERT_TRUE(pane());
  EXPECT_TRUE(section->isSearchAvailable());
  section->searchAction(nullptr);
  EXPECT_EQ(pane()->calls().last(), QStringLiteral("searchButtonAction"));
  // Print: the list unless reconciling.
  EXPECT_TRUE(section->isPrintAvailable());
  // Reconciling blocks printing and duplicating while the same list pane stays in place.
  pane()->reconciling = true;
  EXPECT_FALSE(section->isPrintAvailable());
  EXPECT_FALSE(section->isDuplicateAvailable());
  pane()->reconciling = false;
  // Duplicate needs selected entries; CSV export follows the list.
  EXPECT_FALSE(section->isDuplicateAvailable());
  // For availability only a non-empty selection counts here, so an account object does in place of
  // a transaction.
  pane()->selected = {elements["A2"].object};
  EXPECT_TRUE(section->isDuplicateAvailable());
  EXPECT_FALSE(section->isCSVExportAvailable());
  pane()->csvAvailable = true;
  EXPECT_TRUE(section->isCSVExportAvailable());
  section->exportCSVFile(nullptr);
  EXPECT_EQ(pane()->calls().last(), QStringLiteral("exportCSVFile"));
  // The account settings pane: print follows its own answer; search is the list's only.
  section->openCloseAccSettings(nullptr);
  ASSERT_EQ(pane()->kind(), KvFinancesContentCtrl::Kind::AccountSettings);
  EXPECT_FALSE(section->isSearchAvailable());
  EXPECT_FALSE(section->isPrintAvailable());
  // Printing was refused a moment ago with the same pane, so this flag alone changes the answer.
  pane()->printAvailable = true;
  EXPECT_TRUE(section->isPrintAvailable());
  section->printAction(nullptr);
  EXPECT_EQ(pane()->calls().last(), QStringLiteral("printAction"));
  // Other panes offer nothing.
  section->selectOrganizerElements(pick("B1"));
  EXPECT_FALSE(section->isSearchAvailable() || section->isPrintAvailable() ||
               section->isDuplicateAvailable() || section->isCSVExportAvailable());
}

TEST_F(FinancesFixture, DuplicateSelectsTheCopies) {
  auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
  auto* transactions = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
  auto* account = dynamic_cast<KvCDAccount*>(elements["A1"].object);
  // Duplicating needs a real transaction booked on the account, so it is created through the
  // manager.
  kvp::ManagedObject* entry = transactions->addNewTransactionWithDateAmountToAccount(
      QDateTime::currentDateTime(), kvp::Decimal(-12), account);
  ASSERT_TRUE(entry);
  KvAccountsSectionGuiCtrl* section = finances();
  section->selectOrganizerElements(pick("A1"));
  ASSERT_TRUE(pane());
  // The test sets the pane's selected entries directly instead of clicking in a list.
  pane()->selected = {entry};
  ASSERT_TRUE(section->isDuplicateAvailable());
  section->kavaroDuplicate(nullptr);
  // The pane's last call is the request to select entries, so selecting comes at the end of the
  // command, once the copies can be handed over.
  EXPECT_EQ(pane()->calls().last(), QStringLiteral("selectEntriesFromArray"));
}

}  // namespace
