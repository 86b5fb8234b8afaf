/*
 * Checks how deletion, undo and the sync delete logs fit together, and what the undo manager
 * announces around a step. A test makes a change, closes the step with endUndoStep(), then runs
 * undo() or redo() and looks at the logs, the posted notifications or the calls noted by the
 * recorder. The log of a deletion belongs to the same undo step as the deletion itself, which is
 * why both come and go together. The last test covers threads: accounts register with the
 * notification centre from the main thread and not from a worker.
 */
#include "ModelFixture.h"

#include "KvCDAccount.h"
#include "KvCDBudget.h"
#include "KvCDContact.h"
#include "KvCDDayBalance.h"
#include "KvCDEmail.h"
#include "KvCDEntry.h"
#include "KvCDSplitEntry.h"
#include "KvCDSyncDeleteLog.h"

#include "Predicate.h"

#include <thread>

namespace {

// Records the undo manager's six notifications in order.
class NotificationLog {
 public:
  // Only notifications posted by this sender are recorded, so another undo manager would not
  // disturb the list.
  explicit NotificationLog(const void* sender) {
    for (const QString& name :
         {KvCMocUndoManager::WillUndoNotification, KvCMocUndoManager::DidUndoNotification,
          KvCMocUndoManager::WillRedoNotification, KvCMocUndoManager::DidRedoNotification,
          KvCMocUndoManager::WillUpdateGuiNotification,
          KvCMocUndoManager::DidUpdateGuiNotification}) {
      m_tokens.push_back(kvp::NotificationCenter::defaultCenter().addObserver(
          name, sender, [this](const kvp::Notification& n) {
            // Cuts the class name off the front by its length, leaving for example
            // "WillUndoNotification". The values of the two GUI constants have no "Notification"
            // ending, hence "WillUpdateGui" in the expected lists.
            names.append(n.name.mid(QStringLiteral("KvCMocUndoManager").size()));
          }));
    }
  }
  // The callbacks capture this, so they have to be removed before the object goes away.
  ~NotificationLog() {
    for (auto token : m_tokens) kvp::NotificationCenter::defaultCenter().removeObserver(token);
  }
  QStringList names;

 private:
  std::vector<kvp::NotificationCenter::Token> m_tokens;
};

}  // namespace

class UndoAndDeleteLogTest : public ModelFixture {
 protected:
  // Fetches anew at each call, so no log pointer is carried across an undo that removes it.
  QList<KvCDSyncDeleteLog*> logs() {
    return fetchAllAs<KvCDSyncDeleteLog>(QStringLiteral("SyncDeleteLog"));
  }
};

TEST_F(UndoAndDeleteLogTest, DeletingWritesOneLogAndUndoRedoWriteNone) {
  auto* account = KvCDAccount::insertNewObjectInContext(context.get());
  // Copied as a string, since the account object does not survive the reopen.
  const QString id = account->sync_unique_id();
  saveAndReopen();
  // value(0) yields null for an empty list, which the assertion then catches.
  account = fetchAllAs<KvCDAccount>(QStringLiteral("Account")).value(0);
  ASSERT_TRUE(account);

  context->deleteObject(account);
  // Processing the pending changes writes the log before the group closes, so one undo covers both
  // the deletion and its log.
  endUndoStep();
  ASSERT_EQ(logs().size(), 1);
  EXPECT_EQ(logs()[0]->object_kind(), QStringLiteral("Account"));
  EXPECT_EQ(logs()[0]->id_of_deleted_object(), id);
  EXPECT_TRUE(logs()[0]->date_of_deletion().isValid());
  // The log carries a sync identity of its own besides the id of the object it reports.
  EXPECT_FALSE(logs()[0]->sync_unique_id().isEmpty());

  // The undo brings the account back with its identity and takes the log away with it.
  undo->undo();
  EXPECT_TRUE(logs().isEmpty());
  auto accounts = fetchAllAs<KvCDAccount>(QStringLiteral("Account"));
  ASSERT_EQ(accounts.size(), 1);
  EXPECT_EQ(accounts[0]->sync_unique_id(), id);
  // Log writing must be switched on again once the undo is over, or later deletions by the user
  // would leave no trace.
  EXPECT_FALSE(context->isLogRegistrationDisabled());

  // The redo deletes again and restores the one log; its own deletion writes none.
  undo->redo();
  EXPECT_EQ(logs().size(), 1);
  // Neither the save nor the reload may add a second log for the redone deletion.
  save();
  open();
  EXPECT_EQ(logs().size(), 1);
  EXPECT_TRUE(fetchAll(QStringLiteral("Account")).isEmpty());
}

TEST_F(UndoAndDeleteLogTest, UndoingAnInsertionWritesNoLog) {
  KvCDAccount::insertNewObjectInContext(context.get());
  endUndoStep();
  // Undo takes the account out again, but no user deletion took place, so nothing is reported.
  undo->undo();
  EXPECT_TRUE(fetchAll(QStringLiteral("Account")).isEmpty());
  EXPECT_TRUE(logs().isEmpty());
}

TEST_F(UndoAndDeleteLogTest, NoLogWithoutIdentityOrInAPlainContext) {
  auto* account = KvCDAccount::insertNewObjectInContext(context.get());
  // A log names the deleted object by its sync identity; without one there is nothing to report.
  account->setSync_unique_id(QString());
  save();
  context->deleteObject(account);
  context->processPendingChanges();
  EXPECT_TRUE(logs().isEmpty());

  // A plain context over the same store (as the merge uses) writes none either.
  auto* other = KvCDContact::insertNewObjectInContext(context.get());
  (void)other;
  // The plain context reads from the store, so the contact has to be saved before it can be found
  // there.
  save();
  // This is the base context class, not KvCManagedObjectContext. It shares the coordinator and
  // thereby the store, and the same kind of deletion leaves no log.
  kvp::ManagedObjectContext plain;
  plain.setPersistentStoreCoordinator(coordinator);
  kvp::FetchRequest request(plain.entityForName(QStringLiteral("Contact")));
  const auto contacts = plain.executeFetchRequest(request);
  ASSERT_TRUE(contacts && contacts->size() == 1);
  plain.deleteObject(contacts->first());
  ASSERT_TRUE(plain.save());
  kvp::FetchRequest logRequest(plain.entityForName(QStringLiteral("SyncDeleteLog")));
  EXPECT_EQ(plain.countForFetchRequest(logRequest), 0);
}

TEST_F(UndoAndDeleteLogTest, NotificationsAndRefusalDuringOnlineImport) {
  auto* account = KvCDAccount::insertNewObjectInContext(context.get());
  endUndoStep();
  // Created after the set-up step, so the list starts with the refused undo.
  NotificationLog log(undo.get());

  // While an import runs, undo presents an error and returns before posting anything. The step
  // stays on the stack, so the same undo succeeds once the import is over.
  database.importing = true;
  undo->undo();
  EXPECT_TRUE(log.names.isEmpty());
  ASSERT_TRUE(database.presented);
  EXPECT_FALSE(database.presented->title().isEmpty());
  EXPECT_FALSE(account->isDeleted());
  EXPECT_TRUE(undo->canUndo());

  database.importing = false;
  undo->undo();
  // The GUI pair sits inside the undo pair: views are updated after the change is reversed and
  // before the end is announced.
  EXPECT_EQ(log.names, (QStringList{"WillUndoNotification", "WillUpdateGui", "DidUpdateGui",
                                    "DidUndoNotification"}));
  log.names.clear();
  undo->redo();
  EXPECT_EQ(log.names, (QStringList{"WillRedoNotification", "WillUpdateGui", "DidUpdateGui",
                                    "DidRedoNotification"}));

  // An empty stack still posts the four and routes nothing.
  undo->removeAllActions();
  log.names.clear();
  database.calls.clear();
  undo->undo();
  EXPECT_EQ(log.names, (QStringList{"WillUndoNotification", "WillUpdateGui", "DidUpdateGui",
                                    "DidUndoNotification"}));
  EXPECT_TRUE(database.calls.isEmpty());
}

// What the undo of one step tells the managers.
TEST_F(UndoAndDeleteLogTest, RoutingAfterUndo) {
  auto* account = KvCDAccount::insertNewObjectInContext(context.get());
  auto* entry = KvCDEntry::insertNewObjectInContext(context.get());
  auto* budget = KvCDBudget::insertNewObjectInContext(context.get());
  auto* contact = KvCDContact::insertNewObjectInContext(context.get());
  auto* email = KvCDEmail::insertNewObjectInContext(context.get());
  // The link to a contact lets the e-mail row below expect updates of the persons and companies
  // lists.
  email->setContact(contact);
  auto* dayBalance = KvCDDayBalance::insertNewObjectInContext(context.get());
  save();
  endUndoStep();
  // Saving does not empty the undo stack, so the set-up objects are dropped from it here; each row
  // then undoes nothing but its own change.
  undo->removeAllActions();

  struct Row {
    const char* what;
    std::function<void()> change;
    QStringList calls;
  };
  // Every row is undone before the next begins, so rows do not build on one another. The last row
  // must stay last, because the redo after the loop repeats it. The expected calls are compared in
  // order.
  const std::vector<Row> rows{
      {"budget name", [&] { budget->setName(QStringLiteral("Food")); }, {"budget", "allBudgets"}},
      {"entry and account",
       [&] {
         // Two objects change in one step: the single entry is counted in "transactions:1" and the
         // budgets are refreshed once, at the end.
         entry->setAmount(kvp::Decimal(3));
         account->setTitle(QStringLiteral("A"));
       },
       {"allAccounts", "transactions:1", "allBudgets"}},
      {"contact e-mail",
       [&] { email->setEmail(QStringLiteral("a@b.c")); },
       {"persons", "companies", "transactionList", "allBudgets"}},
      {"day balance only", [&] { dayBalance->setEnd_balance(kvp::Decimal(4)); }, {"dayBalances:1"}},
      {"insert a budget", [&] { KvCDBudget::insertNewObjectInContext(context.get()); }, {}},
      {"insert two entries and a split",
       [&] {
         // Undoing an insertion removes the objects, and three removed objects lead to a single
         // account refresh. The counted calls for added objects come only with the redo.
         KvCDEntry::insertNewObjectInContext(context.get());
         KvCDEntry::insertNewObjectInContext(context.get());
         KvCDSplitEntry::insertNewObjectInContext(context.get());
       },
       {"allAccounts"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.change();
    endUndoStep();
    // Cleared after the step is closed, so calls caused by the change itself are not taken for
    // those of the undo.
    database.calls.clear();
    undo->undo();
    EXPECT_EQ(database.calls, row.calls);
  }

  // Redo of the last row re-inserts two entries and one split.
  database.calls.clear();
  // Here the objects are added again, so they are reported by number, entries apart from splits.
  undo->redo();
  EXPECT_EQ(database.calls, (QStringList{"transactionsAdded:2", "splitsAdded:1"}));
  // Only the undo's own changes are collected: a later user change is not handed over.
  database.calls.clear();
  // An ordinary change after the redo must route nothing, which shows that collecting stops when
  // the undo or redo ends.
  account->setTitle(QStringLiteral("later"));
  context->processPendingChanges();
  EXPECT_TRUE(database.calls.isEmpty());
}

// Each leaf class writes its own entity name as the kind; base entities and day balances none.
TEST_F(UndoAndDeleteLogTest, KindsOfDeleteLogs) {
  // Objects are created from these names, and each name is also the kind expected in the log.
  const QStringList logging{"Account",
                            "AccountList",
                            "TransferTemplate",
                            "Contact",
                            "Address",
                            "Email",
                            "PhoneNumber",
                            "ContactOtherName",
                            "AccountRelationship",
                            "HBCIProvider",
                            "OFXProvider",
                            "OnlineProviderRelation",
                            "OnlineMessage",
                            "Entry",
                            "SplitEntry",
                            "Category",
                            "RecurringRule",
                            "RecurringSplit",
                            "Reconcile",
                            "MediaObject",
                            "AnalysesList",
                            "BudgetList",
                            "Budget",
                            "Chart",
                            "Report",
                            "Stock",
                            "StockList",
                            "StockBuy",
                            "StockEntry"};
  // Deleted together with the others, but none of these may leave a log.
  const QStringList silent{"User", "DayBalance", "Tag", "SyncAddLog", "SyncEventLog"};
  QList<kvp::ManagedObject*> objects;
  for (const QString& name : logging + silent)
    objects.append(context->insertNewObjectForEntityForName(name));
  save();
  for (kvp::ManagedObject* object : objects) context->deleteObject(object);
  context->processPendingChanges();
  QStringList kinds;
  for (const KvCDSyncDeleteLog* log : logs()) kinds.append(log->object_kind());
  kinds.sort();
  QStringList expected = logging;
  expected.sort();
  // Comparing whole sorted lists demands exactly one log per name: a second log for one object, or
  // any from the silent group, would make the lists differ.
  EXPECT_EQ(kinds, expected);
}

// The notification centre belongs to the main thread, where undo happens: accounts fetched into
// a worker's context (as a budget computation fetches them) must not register from the worker,
// while those of the main context keep following undo.
TEST_F(UndoAndDeleteLogTest, OnlyAccountsOfTheMainThreadObserveUndo) {
  KvCDAccount::insertNewObjectInContext(context.get());
  KvCDAccount::insertNewObjectInContext(context.get());
  // The reopen matters: the accounts then come from a fetch, and reading a title is what makes
  // each one load its values and register.
  saveAndReopen();
  kvp::NotificationCenter& center = kvp::NotificationCenter::defaultCenter();
  // Other observers may already be registered, so the test compares against this number and not
  // against zero.
  const int before = center.observerCount();
  const QList<KvCDAccount*> mainAccounts = fetchAllAs<KvCDAccount>(QStringLiteral("Account"));
  ASSERT_EQ(mainAccounts.size(), 2);
  for (const KvCDAccount* account : mainAccounts) (void)account->title();  // fired
  const int withMainAccounts = center.observerCount();
  EXPECT_EQ(withMainAccounts, before + 2);

  int fetchedOnWorker = 0;
  // No real observer count is negative, so -1 shows that the worker never reached its reading.
  int duringWorker = -1;
  // The lambda uses the locals by reference, which holds because join() comes before they go out
  // of scope. Results leave the thread in plain variables and are checked on the main thread.
  std::thread worker([&] {
    KvCManagedObjectContext workerContext(&database);
    workerContext.setPersistentStoreCoordinator(coordinator);
    kvp::FetchRequest request(workerContext.entityForName(QStringLiteral("Account")));
    if (const auto result = workerContext.executeFetchRequest(request)) {
      for (kvp::ManagedObject* object : *result)
        if (const auto* account = dynamic_cast<KvCDAccount*>(object)) {
          (void)account->title();
          ++fetchedOnWorker;
        }
    }
    // The main thread waits in join(): reading the count here races with nothing.
    duringWorker = center.observerCount();
  });
  worker.join();
  // Proves that the worker really loaded both accounts; otherwise an unchanged count would say
  // nothing.
  EXPECT_EQ(fetchedOnWorker, 2);
  EXPECT_EQ(duringWorker, withMainAccounts);
  // By now the worker's context and its accounts are gone, and that must not have removed the
  // observers of the main accounts either.
  EXPECT_EQ(center.observerCount(), withMainAccounts);
}
