// After an undo or redo the context's refresh calls reach, through the open database, the
// managers that exist, and make none that does not.
#include "DatabaseTestSupport.h"

#include "KvCAccountsManagerInterface.h"
#include "KvCBudgetManagerInterface.h"
#include "KvCCategoryManagerInterface.h"
#include "KvCDAccount.h"
#include "KvCDCategory.h"
#include "KvCEntityManagerFactory.h"

#include "UndoManager.h"

namespace {

class RecordingAccounts : public KvCAccountsManagerInterface {
 public:
  explicit RecordingAccounts(QStringList* calls) : m_calls(calls) {}
  bool tellGuiToUpdateAllAccounts() override {
    *m_calls << "accounts";
    return true;
  }
  // The singular word keeps a refresh of one account distinct from "accounts", the refresh of all.
  void guiUpdateAccountKeyPath(KvCDAccount*, const QString&) override { *m_calls << "account"; }
  // Records the number of entries too, so three entries give "entriesAdded:3"; an unexpected call
  // adds an element and breaks the exact list comparisons.
  void guiUpdateTransactionsAddedToTransactionsManager(const QList<KvCDEntry*>& entries) override {
    *m_calls << QStringLiteral("entriesAdded:%1").arg(entries.size());
  }
  void guiUpdateTransactionListToTransactionsManager() override { *m_calls << "transactionList"; }

 private:
  QStringList* m_calls;
};

class RecordingCategories : public KvCCategoryManagerInterface {
 public:
  explicit RecordingCategories(QStringList* calls) : m_calls(calls) {}
  void guiUpdateCategoriesList() override { *m_calls << "categories"; }

 private:
  QStringList* m_calls;
};

class RecordingBudgets : public KvCBudgetManagerInterface {
 public:
  explicit RecordingBudgets(QStringList* calls) : m_calls(calls) {}
  void updateAllBudgets() override { *m_calls << "budgets"; }

 private:
  QStringList* m_calls;
};

// The managers keep a bare pointer to the calls list, so this factory must outlive them; the
// fixture's shared pointer holds it until after the database is gone.
class RecordingFactory : public KvCEntityManagerFactory {
 public:
  std::unique_ptr<KvCAccountsManagerInterface> newAccountsManager(
      KvCOpenDatabaseManager*) override {
    made << "accounts";
    return std::make_unique<RecordingAccounts>(&calls);
  }
  std::unique_ptr<KvCCategoryManagerInterface> newCategoryManager(
      KvCOpenDatabaseManager*) override {
    made << "categories";
    return std::make_unique<RecordingCategories>(&calls);
  }
  std::unique_ptr<KvCBudgetManagerInterface> newBudgetManager(KvCOpenDatabaseManager*) override {
    made << "budgets";
    return std::make_unique<RecordingBudgets>(&calls);
  }
  // Gets one word per manager created, so it stays empty when a refresh creates none.
  QStringList made;
  QStringList calls;
};

class UndoRefreshTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    factory = std::make_shared<RecordingFactory>();
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Undo.kvdb"))),
        factory);
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    undo = db->managedObjectContext()->undoManager();
    ASSERT_NE(undo, nullptr);
    // With automatic grouping off, the groups opened in grouped() decide what one undo takes back.
    undo->setGroupsByEvent(false);
  }
  void TearDown() override {
    // A fatal failure in SetUp still leads here, possibly before the database was made, hence the
    // check.
    if (db) db->closeDatabaseWithSaveingWithCloudSync(false, false);
    db.reset();
  }
  // Runs the change at once between the group's begin and end, so lambdas may capture locals by
  // reference. Pending changes are processed before it returns, ahead of any undo that follows.
  template <typename Change>
  void grouped(Change change) {
    undo->beginUndoGrouping();
    change();
    undo->endUndoGrouping();
    db->managedObjectContext()->processPendingChanges();
  }

  QTemporaryDir dir;
  std::shared_ptr<RecordingFactory> factory;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  // Obtained from the database's context and not deleted here; use it only while db is open.
  kvp::UndoManager* undo = nullptr;
};

TEST_F(UndoRefreshTest, AManagerNotMadeYetIsNeitherToldNorMade) {
  factory->made.clear();
  factory->calls.clear();
  db->guiUpdateStockLists();
  db->guiUpdatePersonsList();
  // The opening made the accounts and budget managers; the category manager waits for its use.
  ASSERT_FALSE(factory->made.contains("categories"));
  db->guiUpdateCategoriesList();
  EXPECT_TRUE(factory->made.isEmpty());
  EXPECT_TRUE(factory->calls.isEmpty());
  // Asking for the manager is what creates it. The single "categories" expected below also shows
  // that the earlier refresh was dropped, not held back for later delivery.
  ASSERT_NE(db->categoryManager(), nullptr);
  db->guiUpdateCategoriesList();
  db->tellGuiToUpdateAllAccounts();
  db->guiUpdateTransactionList();
  EXPECT_EQ(factory->calls, QStringList({"categories", "accounts", "transactionList"}));
}

TEST_F(UndoRefreshTest, UndoAndRedoRefreshTheManagersOfWhatChanged) {
  // The managers must exist first, since a refresh creates none and its word would be missing from
  // the lists.
  ASSERT_NE(db->categoryManager(), nullptr);
  ASSERT_NE(db->accountsManager(), nullptr);
  ASSERT_NE(db->budgetManager(), nullptr);
  KvCDCategory* category = nullptr;
  grouped([&] { category = KvCDCategory::insertNewObjectInContext(db->managedObjectContext()); });
  ASSERT_NE(category, nullptr);
  grouped([&] { category->setName(QStringLiteral("Food")); });

  struct Step {
    bool undoing;
    QStringList expected;
  };
  const Step steps[] = {
      // A changed category: its list, the stale transaction list, every budget.
      {true, {"categories", "transactionList", "budgets"}},
      {false, {"categories", "transactionList", "budgets"}},
      {true, {"categories", "transactionList", "budgets"}},
      // The category's insertion undone: a deletion refreshes its list only.
      {true, {"categories"}},
      {false, {"categories"}},
  };
  // Two groups lie on the undo stack, the insertion and then the naming. The steps undo, redo and
  // again undo the naming, then undo and redo the insertion, so their order matters.
  for (const Step& step : steps) {
    factory->calls.clear();
    if (step.undoing)
      undo->undo();
    else
      undo->redo();
    EXPECT_EQ(factory->calls, step.expected) << (step.undoing ? "undo" : "redo");
  }

  // Cleared before the insertion, so the single "accounts" also shows that the insertion itself
  // recorded no refresh; only the undo did.
  factory->calls.clear();
  grouped([&] { KvCDAccount::insertNewObjectInContext(db->managedObjectContext()); });
  undo->undo();
  EXPECT_EQ(factory->calls, QStringList({"accounts"}));
}

}  // namespace
