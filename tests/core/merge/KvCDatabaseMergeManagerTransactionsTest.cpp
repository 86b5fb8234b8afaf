// The contents of accounts called step by step on two small stores, without a merge thread: A's
// last synchronisation lies between the change dates, so the winner rule decides and no question
// is asked. Day balances, recognition of transactions, deletions, creation at B's position, the
// after-checks with B winning, split equality, attachments, and a failing search.

#include "KvCDBasisEntry.h"
#include "KvCDEntityClasses.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHelper.h"

#include "CryptStore.h"
#include "Decimal.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <gtest/gtest.h>

#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

namespace {

// One side's database. The coordinator stays here for the whole test, while the context is a
// unique_ptr so that the fixture can hand it over to the merge engine once the store is open.
struct TxStore {
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<kvp::ManagedObjectContext> context;
  // Failure is reported by the return value instead of an assertion, so that the fixture's
  // ASSERT_TRUE shows which of the two stores did not open. After a failure the context is still
  // null.
  bool open(const QString& file) {
    // The model is loaded once per process and shared by both stores and by later tests. A load
    // that failed is kept as well: the static stays null and each further open returns false.
    static std::shared_ptr<const kvp::ManagedObjectModel> model = kvp::ManagedObjectModel::fromFile(
        KvCOpenDatabaseManager::urlForModelNamed(KvCOpenDatabaseManager::currentModelName()));
    if (!model) return false;
    // Store types are registered for the whole process, and open runs twice per test, so the type
    // is registered only if an earlier call has not done it yet.
    if (!kvp::PersistentStoreCoordinator::isStoreTypeRegistered(CryptStore::StoreType))
      CryptStore::registerStoreType();
    coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
    QVariantMap options = KvCOpenDatabaseManager::standardStoreOptions();
    options.insert(CryptStore::PasswordOption, QString(""));
    if (!coordinator->addPersistentStore(CryptStore::StoreType, QString(),
                                         QUrl::fromLocalFile(file), options))
      return false;
    context = std::make_unique<kvp::ManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return true;
  }
};

// Dates are fixed in UTC, so the day of a date does not depend on the time zone of the machine.
// txDay(3, 1) is noon and txDay(3, 1, 18) is six in the evening of the same March 1st, which the
// day balance tests use for pairs that share only the day.
QDateTime txDay(int month, int day, int hour = 12) {
  return QDateTime(QDate(2026, month, day), QTime(hour, 0), QTimeZone::utc());
}
// Before A's last synchronisation (June 1st) and after it.
const QDateTime kTxOld = txDay(5, 1);
// Lies after the last synchronisation of June 1st but before the merge clock of June 15th, 10:00.
// An object dated so on one side and kTxOld on the other therefore counts as changed on the first
// side only.
const QDateTime kTxNew = txDay(6, 10);
const QDateTime kTxNewer = txDay(6, 12);

// A failed fetch yields an empty list, just like a store without such objects. Objects deleted but
// not yet saved may still be listed, so callers for whom that matters filter the result
// themselves.
QList<kvp::ManagedObject*> txObjects(kvp::ManagedObjectContext* context, const QString& entity) {
  kvp::FetchRequest request;
  request.setEntityName(entity);
  return context->executeFetchRequest(request, nullptr).value_or(QList<kvp::ManagedObject*>());
}

// Keeps the order and the duplicates of the list, because the tests compare positions within a day
// balance and count how often a title occurs.
QStringList txTitles(const QList<kvp::ManagedObject*>& objects) {
  QStringList titles;
  for (const kvp::ManagedObject* object : objects) titles << object->stringValue("title");
  return titles;
}

// Builds both sides by hand and runs single steps of the merge on them. SetUp pairs one account of
// each store; a test then adds day balances, transactions and splits with the helpers, calls
// mergeContents, where needed afterChecksWithBWinning, and looks at A's objects, which receive the
// result. Transactions to be deleted are only collected in the engine's
// transactionObjectsToDelete, so a test has to look there as well as into the store.
class TransactionMergeStepsTest : public testing::Test {
 protected:
  void SetUp() override {
    KvCDEntityClasses::registerClasses();
    // The program's clock stands at the same moment that the engine gets as its current
    // synchronisation date below. Without this the exact comparisons of change dates in the tests
    // would fail.
    KvHelper::setCurrentDateProviderForTesting([] { return txDay(6, 15, 10); });
    // A failed assertion ends SetUp before the engine exists. The test body is then skipped but
    // TearDown still runs, which is why it may only do what works with a null engine.
    ASSERT_TRUE(a.open(dir.filePath("a.kvcryptdata")));
    ASSERT_TRUE(b.open(dir.filePath("b.kvcryptdata")));
    // The raw pointers are taken before the contexts are moved into the engine further down. From
    // then on a.context and b.context must not be used, and mocA and mocB are valid only as long
    // as the engine lives.
    mocA = a.context.get();
    mocB = b.context.get();
    engine = KvCDatabaseMergeManager::create(QUrl::fromLocalFile(dir.filePath("a.kvdb")),
                                             QUrl::fromLocalFile(dir.filePath("b.kvdb")));
    engine->setLastSyncDateBetweenDatabases(txDay(6, 1));
    engine->setCurrentSyncDate(txDay(6, 15, 10));
    engine->adoptContextsForBenchmark(std::move(a.context), std::move(b.context), false);
    // Both sets are present but empty: nothing is known to be deleted in B. A test that needs
    // deletions replaces the set before it calls mergeContents.
    engine->deletedTransactionIDs = QSet<QString>();
    engine->deletedSplitTransactionIDs = QSet<QString>();
    // Both accounts carry the same ID, yet no account step runs here. The pair is entered by hand,
    // with B's object as the key and A's as the value; all map tables in these tests follow this
    // direction.
    accountA = make(mocA, "Account", {{"sync_unique_id", "acc"}, {"title", "Giro"}});
    accountB = make(mocB, "Account", {{"sync_unique_id", "acc"}, {"title", "Giro"}});
    engine->mappedAccounts.setObjectForKey(accountA, accountB);
  }
  // The engine goes first, while the clock is still the fixed one, and takes the contexts with it.
  // Resetting the provider is needed because it is global and would otherwise reach the tests that
  // run later.
  void TearDown() override {
    engine.reset();
    KvHelper::setCurrentDateProviderForTesting(nullptr);
  }

  // Writes primitive values, in the alphabetical order of the map's keys, so an object starts with
  // exactly the values a test names. Relationships are not covered: callers set them afterwards.
  static kvp::ManagedObject* make(kvp::ManagedObjectContext* context, const char* entity,
                                  const QVariantMap& values = {}) {
    kvp::ManagedObject* object = context->insertNewObjectForEntityForName(entity);
    for (auto it = values.begin(); it != values.end(); ++it)
      object->setPrimitiveValueForKey(it.value(), it.key());
    return object;
  }
  kvp::ManagedObject* day(kvp::ManagedObjectContext* context, const QString& id,
                          const QDateTime& date, const QDateTime& changed = kTxOld) {
    kvp::ManagedObject* d =
        make(context, "DayBalance",
             {{"sync_unique_id", id}, {"date", date}, {"sync_last_change_date", changed}});
    // The account is chosen by the context, so that a day balance never points into the other
    // store. Any context other than A's is taken for B's.
    d->setRelatedObject("account", context == mocA ? accountA : accountB);
    return d;
  }
  // Adds the transaction to the context of its day balance, so the side follows from the first
  // argument. The order of the calls is the order within the day, which the tests on positions
  // depend on.
  static kvp::ManagedObject* entry(kvp::ManagedObject* dayBalance, const QString& id,
                                   const QString& title, const QDateTime& changed = kTxOld,
                                   const QString& amount = "10") {
    kvp::ManagedObject* e = make(dayBalance->managedObjectContext(), "Entry",
                                 {{"sync_unique_id", id},
                                  {"title", title},
                                  {"amount", QVariant::fromValue(kvp::Decimal::fromString(amount))},
                                  {"is_active", true}});
    e->setRelatedObject("day_balance", dayBalance);
    // The date is written last, after the relationship, so that the date the test asked for is the
    // one that stands, whatever setting the day balance does to it.
    e->setPrimitiveValueForKey(changed, "sync_last_change_date");
    return e;
  }
  // The amount is the same for each split, so two splits with equal ID and title can differ only
  // in what a test sets afterwards, such as the tags.
  static kvp::ManagedObject* split(kvp::ManagedObject* main, const QString& id,
                                   const QString& title, const QDateTime& changed = kTxOld) {
    kvp::ManagedObject* s = make(main->managedObjectContext(), "SplitEntry",
                                 {{"sync_unique_id", id},
                                  {"title", title},
                                  {"amount", QVariant::fromValue(kvp::Decimal::fromString(u"3"))}});
    s->setRelatedObject("entry", main);
    s->setPrimitiveValueForKey(changed, "sync_last_change_date");
    return s;
  }
  // Both pairs of day balances and transactions of the account, as the phase runs them.
  bool mergeContents(KvErrorPtr* error = nullptr) {
    // The table is empty, so no recurring rules are paired here. The test of the failed search
    // needs such a pair and calls the engine itself with a filled table.
    KvCDatabaseMergeManager::ObjectMapTable rules;
    return engine->mergeContentsOfAccountBAndAccountARecurringRulesMapTableWithError(
        accountB, accountA, rules, error);
  }
  // Works through the collections of B's objects that the engine gathered during the merge, so it
  // belongs after mergeContents. The order is day balances, then main transactions of splits, then
  // transfers; a step that fails ends the chain, and the remaining ones are not run.
  bool afterChecksWithBWinning() {
    return engine->analyseDayBalanceConflictOfTransactionsFromBVersionBISWinnerError(
               engine->transactionsFromBToCheckDayBalancesWithBWinner, true, nullptr) &&
           engine->analyseMainEntryConflictOfSplitsFromBVersionBIsWinnerError(
               engine->splitsFromBToCheckMainEntryWithBWinner, true, nullptr) &&
           engine->analyseTransferStatusOfTransactionsFromBVersionBISWinnerError(
               engine->transactionsFromBToCheckTransfersWithBWinner, true, nullptr);
  }
  // The engine leaves a transaction in the store until its deletion is carried out, so counting
  // the store's objects alone would include those already marked.
  QList<kvp::ManagedObject*> liveEntriesOfA() {
    QList<kvp::ManagedObject*> live;
    for (kvp::ManagedObject* e : txObjects(mocA, "Entry"))
      if (!engine->transactionObjectsToDelete.contains(e)) live << e;
    return live;
  }
  // Counts in A only and by ID alone, whatever kind of object the log names. Zero shows that a log
  // was withdrawn or never written.
  int deleteLogsFor(const QString& id) {
    int n = 0;
    for (kvp::ManagedObject* log : txObjects(mocA, "SyncDeleteLog"))
      if (log->stringValue("id_of_deleted_object") == id) ++n;
    return n;
  }

  // Declared first and so destroyed last: the folder is removed only after the stores, whose files
  // lie in it, are gone.
  QTemporaryDir dir;
  TxStore a, b;
  kvp::ManagedObjectContext* mocA = nullptr;
  kvp::ManagedObjectContext* mocB = nullptr;
  std::shared_ptr<KvCDatabaseMergeManager> engine;
  kvp::ManagedObject* accountA = nullptr;
  kvp::ManagedObject* accountB = nullptr;
};

// Three ways to a partner for B's day balance. d1 has the same ID and the same day, though 12:00
// stands against 18:00. B's d2 lies on March 3rd while A's d2 lies on March 2nd, so the ID does
// not count and A's d3 is taken. For March 4th A has nothing, and d4 is created.
TEST_F(TransactionMergeStepsTest, DayBalancesPairByIDOnTheSameDayElseByDayOrAreCreated) {
  kvp::ManagedObject* a1 = day(mocA, "d1", txDay(3, 1));
  kvp::ManagedObject* a2 = day(mocA, "d2", txDay(3, 2));
  kvp::ManagedObject* a3 = day(mocA, "d3", txDay(3, 3, 8));
  kvp::ManagedObject* b1 = day(mocB, "d1", txDay(3, 1, 18), kTxNew);
  // Names A's March 2nd but lies on March 3rd: paired with A's March 3rd by its day.
  kvp::ManagedObject* b2 = day(mocB, "d2", txDay(3, 3, 20));
  kvp::ManagedObject* b4 = day(mocB, "d4", txDay(3, 4), kTxNew);
  b1->setPrimitiveValueForKey(17, "online_entries_count");
  b4->setPrimitiveValueForKey(QByteArray("prefs"), "prefs_data");
  ASSERT_TRUE(mergeContents());
  // The table returns an optional, so the comparison fails both for a wrong partner and for a
  // missing one.
  EXPECT_EQ(engine->mappedDayBalances.objectForKey(b1), std::optional(a1));
  EXPECT_EQ(engine->mappedDayBalances.objectForKey(b2), std::optional(a3));
  kvp::ManagedObject* created = engine->mappedDayBalances.objectForKey(b4).value_or(nullptr);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->managedObjectContext(), mocA);
  EXPECT_EQ(created->stringValue("sync_unique_id"), "d4");
  EXPECT_EQ(created->dataValue("prefs_data"), QByteArray("prefs"));
  EXPECT_EQ(created->relatedObject("account"), accountA);
  EXPECT_EQ(created->dateValue("sync_last_change_date"), kTxNew);
  // B's later change brings its online values; the date is raised to the merge's clock.
  EXPECT_EQ(a1->integerValue("online_entries_count"), 17);
  EXPECT_EQ(a1->dateValue("sync_last_change_date"), txDay(6, 15, 10));
  // A's March 2nd found no partner, since B's object of that ID was paired elsewhere. It must stay
  // in its account nevertheless.
  EXPECT_EQ(a2->relatedObject("account"), accountA);
}

// The deletion list names A's transaction, but the account in B has no day balances at all. In
// that case nothing may be marked for deletion and the change date of A's day stays at May 1st.
TEST_F(TransactionMergeStepsTest, ABAccountWithoutDayBalancesLeavesAsUntouched) {
  kvp::ManagedObject* a1 = day(mocA, "d1", txDay(3, 1));
  entry(a1, "gone", "Gone elsewhere");
  engine->deletedTransactionIDs = QSet<QString>{"gone"};
  ASSERT_TRUE(mergeContents());
  EXPECT_TRUE(engine->transactionObjectsToDelete.isEmpty());
  EXPECT_EQ(a1->dateValue("sync_last_change_date"), kTxOld);
}

// Each transaction stands for one case, told apart by its ID, and all of them run through a single
// merge so that they can disturb one another's positions. A is filled first, then B; the
// expectations follow in the same order of cases.
TEST_F(TransactionMergeStepsTest, TransactionsAreRecognisedDeletedRevivedOrCreatedInPlace) {
  kvp::ManagedObject* a1 = day(mocA, "d1", txDay(3, 1));
  kvp::ManagedObject* a2 = day(mocA, "d2", txDay(3, 2));
  kvp::ManagedObject* b1 = day(mocB, "d1", txDay(3, 1));
  kvp::ManagedObject* b2 = day(mocB, "d2", txDay(3, 2));
  kvp::ManagedObject* ruleA = make(mocA, "RecurringRule", {{"sync_unique_id", "rule"}});
  entry(a1, "same", "Same");
  // Changed in A after the last synchronisation, deleted in B: deleted all the same.
  kvp::ManagedObject* changedInA = entry(a1, "deleted", "Changed in A", kTxNew);
  // Deleted in B, but A's rule kept its structure: the deletion is revoked.
  kvp::ManagedObject* kept = entry(a1, "kept", "Kept by its rule");
  kept->setRelatedObject("recurring_rule", ruleA);
  engine->structureChangeRecRulesAWinnerA.insert(ruleA);
  // The log of the earlier deletion is present in A from the start. Revoking the deletion has to
  // remove it and also take the ID out of deletedTransactionIDs; both are checked below.
  make(mocA, "SyncDeleteLog", {{"id_of_deleted_object", "kept"}, {"object_kind", "Entry"}});
  engine->deletedTransactionIDs = QSet<QString>{"deleted", "kept", "drop1", "drop2"};
  // Moved to the next day in B after the last synchronisation.
  kvp::ManagedObject* moved = entry(a1, "moved", "Moved");
  // A generated transaction whose own part of the ID differs: found by the generated prefix.
  kvp::ManagedObject* generated = entry(a2, "#r#rule#d#20260302#id#A", "Generated");
  // The same bank booking imported on both sides under different IDs.
  kvp::ManagedObject* importedA = entry(a2, "impA", "Imported");
  dynamic_cast<KvCDBasisEntry*>(importedA)->setImportDataDictionaryForDataSource(
      {{"originalDataString", "<STMTTRN>1</STMTTRN>"}}, "ofx_transaction");
  // The date is set again after the import data, so that both imported transactions stand at May
  // 1st and neither counts as changed since the synchronisation.
  importedA->setPrimitiveValueForKey(kTxOld, "sync_last_change_date");
  entry(a2, "a2-second", "Second of March 2nd");
  kvp::ManagedObject* a3 = day(mocA, "d3", txDay(3, 3));
  entry(a3, "z", "Z");

  // Entered before "same" and therefore at the first position of B's March 1st. The merge has to
  // put it in front of A's existing transactions, not behind them.
  kvp::ManagedObject* newFirst = entry(b1, "new-first", "New first", kTxNew);
  entry(b1, "same", "Same");
  entry(b2, "moved", "Moved", kTxNew);
  entry(b2, "#r#rule#d#20260302#id#B", "Generated");
  kvp::ManagedObject* importedB = entry(b2, "impB", "Imported");
  dynamic_cast<KvCDBasisEntry*>(importedB)->setImportDataDictionaryForDataSource(
      {{"originalDataString", "<STMTTRN>1</STMTTRN>"}}, "ofx_transaction");
  importedB->setPrimitiveValueForKey(kTxOld, "sync_last_change_date");
  split(newFirst, "new-split", "Split of the new one", kTxNew);
  // Deleted in A: dropped, so that B's position of the new one lies beyond A's day balance.
  kvp::ManagedObject* b3 = day(mocB, "d3", txDay(3, 3));
  entry(b3, "z", "Z");
  entry(b3, "drop1", "Dropped");
  entry(b3, "drop2", "Dropped");
  // Position 3 in B, after z, drop1 and drop2. A's day holds only z, so position 3 does not exist
  // there and the new one goes to the end, giving Z and then this one.
  entry(b3, "new-last", "New after the end", kTxNew);

  ASSERT_TRUE(mergeContents());
  ASSERT_TRUE(afterChecksWithBWinning());

  EXPECT_TRUE(engine->transactionObjectsToDelete.contains(changedInA));
  EXPECT_FALSE(changedInA->relatedObject("day_balance"));
  EXPECT_FALSE(engine->transactionObjectsToDelete.contains(kept));
  EXPECT_EQ(kept->relatedObject("day_balance"), a1);
  EXPECT_EQ(deleteLogsFor("kept"), 0);
  EXPECT_FALSE(engine->deletedTransactionIDs->contains("kept"));
  // Moved, neither created nor deleted.
  EXPECT_EQ(moved->relatedObject("day_balance"), a2);
  // A count of one excludes both errors at once: zero would mean that A's transaction was lost,
  // two that B's was created beside it.
  EXPECT_EQ(txTitles(liveEntriesOfA()).count("Moved"), 1);
  EXPECT_EQ(txTitles(liveEntriesOfA()).count("Generated"), 1);
  EXPECT_EQ(generated->stringValue("sync_unique_id"), "#r#rule#d#20260302#id#A");
  EXPECT_EQ(txTitles(liveEntriesOfA()).count("Imported"), 1);
  EXPECT_EQ(txTitles(liveEntriesOfA()).count("Dropped"), 0);
  // New ones at B's position, or at the end of a shorter day balance.
  const QList<kvp::ManagedObject*> first = a1->relatedObjects("entries");
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(first.first()->stringValue("title"), "New first");
  EXPECT_EQ(first.first()->stringValue("sync_unique_id"), "new-first");
  EXPECT_EQ(first.first()->dateValue("sync_last_change_date"), kTxNew);
  EXPECT_EQ(txTitles(first.first()->relatedObjects("splits")), QStringList{"Split of the new one"});
  EXPECT_EQ(txTitles(a3->relatedObjects("entries")), (QStringList{"Z", "New after the end"}));
}

// The pair x is dated May 1st in A and June 10th in B, so B's title, amount and comment are taken
// together with its date. The pair f is dated July 1st in A, later than the clock of June 15th,
// 10:00, and comes out with the clock's date.
TEST_F(TransactionMergeStepsTest, BWinsValuesAndTheDateNeverPassesTheMergeClock) {
  kvp::ManagedObject* a1 = day(mocA, "d1", txDay(3, 1));
  kvp::ManagedObject* b1 = day(mocB, "d1", txDay(3, 1));
  kvp::ManagedObject* x = entry(a1, "x", "Old title");
  x->setPrimitiveValueForKey("a comment", "comment");
  kvp::ManagedObject* y = entry(b1, "x", "New title", kTxNew, "42.5");
  y->setPrimitiveValueForKey("b comment", "comment");
  kvp::ManagedObject* future = entry(a1, "f", "Future", txDay(7, 1));
  entry(b1, "f", "Future", kTxNew);
  ASSERT_TRUE(mergeContents());
  EXPECT_EQ(x->stringValue("title"), "New title");
  EXPECT_EQ(x->stringValue("comment"), "b comment");
  EXPECT_EQ(x->decimalValue("amount"), kvp::Decimal::fromString(u"42.5"));
  EXPECT_EQ(x->dateValue("sync_last_change_date"), kTxNew);
  EXPECT_EQ(future->dateValue("sync_last_change_date"), txDay(6, 15, 10));
}

// The partner p exists only in B when the merge starts, so x cannot be linked until p has been
// created in A. The link is therefore made by the transfer check, and it must lead to A's copy and
// not to B's object.
TEST_F(TransactionMergeStepsTest, ATransferIsLinkedToAPartnerThatTheMergeCreated) {
  kvp::ManagedObject* a1 = day(mocA, "d1", txDay(3, 1));
  kvp::ManagedObject* b1 = day(mocB, "d1", txDay(3, 1));
  kvp::ManagedObject* x = entry(a1, "x", "Transfer");
  kvp::ManagedObject* y = entry(b1, "x", "Transfer", kTxNew);
  kvp::ManagedObject* partnerB = entry(b1, "p", "Partner", kTxNew);
  y->setRelatedObject("transfer_entry", partnerB);
  y->setPrimitiveValueForKey(kTxNew, "sync_last_change_date");
  ASSERT_TRUE(mergeContents());
  ASSERT_TRUE(afterChecksWithBWinning());
  kvp::ManagedObject* partnerA = x->relatedObject("transfer_entry");
  ASSERT_TRUE(partnerA);
  EXPECT_EQ(partnerA->managedObjectContext(), mocA);
  EXPECT_EQ(partnerA->stringValue("sync_unique_id"), "p");
}

// With A's tags "a" and B's "a b" the splits are equal, the other way round they are not. The
// order of tags does not count, and an absent value equals an empty one.
TEST_F(TransactionMergeStepsTest, SplitEqualityIsLenientOnlyAboutBsExtraTags) {
  kvp::ManagedObject* a1 = day(mocA, "d1", txDay(3, 1));
  kvp::ManagedObject* b1 = day(mocB, "d1", txDay(3, 1));
  kvp::ManagedObject* mainA = entry(a1, "m", "Main");
  kvp::ManagedObject* mainB = entry(b1, "m", "Main");
  KvCDatabaseMergeManager::ObjectMapTable mapped;
  mapped.setObjectForKey(mainA, mainB);
  const struct {
    QVariant tagsA, tagsB;
    bool equal;
  } cases[] = {
      {QVariant(), QVariant(), true},         {QVariant(), QString(""), true},
      {QString("a"), QVariant(), false},      {QString("a"), QString("a"), true},
      {QString("a"), QString("a b"), true},   {QString("a b"), QString("a"), false},
      {QString("b a"), QString("a b"), true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.tagsA.toString().toStdString() + " | " + row.tagsB.toString().toStdString());
    // Each row adds a fresh pair under the same two transactions. The earlier ones remain, which
    // does no harm since the comparison gets its two splits directly.
    kvp::ManagedObject* splitA = split(mainA, "s", "Split");
    kvp::ManagedObject* splitB = split(mainB, "s", "Split");
    splitA->setPrimitiveValueForKey(row.tagsA, "tags");
    splitB->setPrimitiveValueForKey(row.tagsB, "tags");
    EXPECT_EQ(engine->isSplitAEqualToSplitBMappedTransactions(splitA, splitB, &mapped), row.equal);
    // Without the pair of transactions they are never the same.
    EXPECT_FALSE(engine->isSplitAEqualToSplitBMappedTransactions(splitA, splitB, nullptr));
  }
}

TEST_F(TransactionMergeStepsTest, AttachmentsFollowSurvivingTransactionsAndTheWinnerRule) {
  kvp::ManagedObject* a1 = day(mocA, "d1", txDay(3, 1));
  kvp::ManagedObject* b1 = day(mocB, "d1", txDay(3, 1));
  kvp::ManagedObject* kept = entry(a1, "kept", "Kept");
  kvp::ManagedObject* doomed = entry(a1, "doomed", "Doomed");
  kvp::ManagedObject* keptB = entry(b1, "kept", "Kept");
  kvp::ManagedObject* doomedB = entry(b1, "doomed", "Doomed");
  // The pairs of transactions are entered by hand, because mergeContents is not run here and the
  // attachments find their new owner through this table.
  engine->specialTransactionsMapTable.setObjectForKey(kept, keptB);
  engine->specialTransactionsMapTable.setObjectForKey(doomed, doomedB);
  engine->transactionObjectsToDelete.insert(doomed);
  const auto media = [&](kvp::ManagedObjectContext* context, const QString& id,
                         kvp::ManagedObject* owner, const QVariantMap& values) {
    kvp::ManagedObject* m = make(context, "MediaObject", values);
    m->setPrimitiveValueForKey(id, "sync_unique_id");
    m->setRelatedObject("entry", owner);
    return m;
  };
  // A later title change in B while B has no title: A's is cleared.
  kvp::ManagedObject* titled =
      media(mocA, "t", kept, {{"title", "Receipt"}, {"sync_last_change_date", kTxOld}});
  media(mocB, "t", keptB, {{"file_name", "r.pdf"}, {"sync_last_change_date", kTxNew}});
  // Equal dates: nothing changes and nothing is asked, whatever differs.
  kvp::ManagedObject* same = media(
      mocA, "s", kept, {{"title", "A"}, {"last_hash", "1"}, {"sync_last_change_date", kTxNew}});
  media(mocB, "s", keptB, {{"title", "B"}, {"last_hash", "2"}, {"sync_last_change_date", kTxNew}});
  // Deleted on the other side: gone from A at once.
  kvp::ManagedObject* deleted = media(mocA, "gone", kept, {{"title", "Gone"}});
  make(mocA, "SyncDeleteLog", {{"id_of_deleted_object", "gone"}, {"object_kind", "MediaObject"}});
  // New in B: created under a surviving transaction only.
  media(mocB, "new", keptB, {{"title", "New"}, {"file_name", "n.png"}});
  // Its owner is paired with a transaction that is marked for deletion, so no attachment may
  // appear in A for it.
  media(mocB, "lost", doomedB, {{"title", "Lost"}});

  KvCDatabaseMergeManager::ObjectMapTable map;
  ASSERT_TRUE(engine->buildMediaMapTableWithBMediaObjectsWithMediaMapTableWithError(
      txObjects(mocB, "MediaObject"), map, nullptr));
  // The pairs are merged only after the table is complete. An attachment without a partner, such
  // as the one of the doomed transaction, has no entry and is passed over.
  for (kvp::ManagedObject* mediaB : txObjects(mocB, "MediaObject")) {
    if (const auto mediaA = map.objectForKey(mediaB)) {
      ASSERT_TRUE(
          engine->mergeMediaAWithMediaBWithMediaMapTableWithError(*mediaA, mediaB, map, nullptr));
    }
  }
  EXPECT_TRUE(deleted->isDeleted());
  EXPECT_TRUE(titled->stringValue("title").isEmpty());
  EXPECT_EQ(titled->stringValue("file_name"), "r.pdf");
  EXPECT_EQ(same->stringValue("title"), "A");
  EXPECT_EQ(same->stringValue("last_hash"), "1");
  QStringList titles;
  // Attachments deleted but not yet saved can still be fetched and are skipped. The cleared title
  // shows as "@Kept".
  for (kvp::ManagedObject* m : txObjects(mocA, "MediaObject"))
    if (!m->isDeleted())
      titles << m->stringValue("title") + "@" + m->relatedObject("entry")->stringValue("title");
  titles.sort();
  EXPECT_EQ(titles, (QStringList{"@Kept", "A@Kept", "New@Kept"}));
}

// A search that fails must not be read as a search that found nothing, since the second leads to a
// deletion. The same call is therefore made twice on the same objects, first with a failing search
// and then with a working one.
TEST_F(TransactionMergeStepsTest, AFailedSearchFailsTheMergeAndDeletesNothing) {
  // A rule whose new schedule B won: A's transaction of that rule is searched in B, and the
  // search fails.
  kvp::ManagedObject* a1 = day(mocA, "d1", txDay(3, 1));
  kvp::ManagedObject* b1 = day(mocB, "d1", txDay(3, 1));
  kvp::ManagedObject* ruleA = make(mocA, "RecurringRule", {{"sync_unique_id", "rule"}});
  kvp::ManagedObject* ruleB = make(mocB, "RecurringRule", {{"sync_unique_id", "rule"}});
  engine->structureChangeRecRulesBWinnerB.insert(ruleB);
  kvp::ManagedObject* generated = entry(a1, "#r#rule#d#20260301#id#A", "Generated");
  generated->setRelatedObject("recurring_rule", ruleA);
  entry(b1, "other", "Other");
  // Holds an ID that no transaction here has, so a deletion can only come from the search for the
  // rule's transaction.
  engine->deletedTransactionIDs = QSet<QString>{"something else"};
  // Only searches for transactions fail; those for other entities go on as usual, so the merge
  // gets as far as the search in question.
  engine->setSearchFetchFailureForTesting(
      [](kvp::ManagedObjectContext*, const QString& entity) { return entity == "Entry"; });
  KvCDatabaseMergeManager::ObjectMapTable rules;
  rules.setObjectForKey(ruleA, ruleB);
  KvErrorPtr error;
  EXPECT_FALSE(engine->mergeContentsOfAccountBAndAccountARecurringRulesMapTableWithError(
      accountB, accountA, rules, &error));
  EXPECT_TRUE(error);
  EXPECT_FALSE(engine->transactionObjectsToDelete.contains(generated));
  EXPECT_EQ(generated->relatedObject("day_balance"), a1);
  EXPECT_EQ(deleteLogsFor("#r#rule#d#20260301#id#A"), 0);

  // Read without failure, B no longer has it: deleted, with a delete log.
  engine->setSearchFetchFailureForTesting(nullptr);
  KvErrorPtr none;
  EXPECT_TRUE(engine->mergeContentsOfAccountBAndAccountARecurringRulesMapTableWithError(
      accountB, accountA, rules, &none));
  EXPECT_TRUE(engine->transactionObjectsToDelete.contains(generated));
  EXPECT_EQ(deleteLogsFor("#r#rule#d#20260301#id#A"), 1);
}

// The prefix is all that stands before "#id#", the rule part what stands between "#r#" and "#d#",
// including a split's share such as "R1#s#S2". An ID with two "#id#" marks has no prefix, yet its
// rule is still read. Anything that does not have the form gives empty strings.
TEST(MergeGeneratedIDs, PrefixAndRulePartOfGeneratedIDs) {
  const struct {
    QString id, prefix, rule;
  } cases[] = {
      {"#r#R1#d#20260301#id#X", "#r#R1#d#20260301", "R1"},
      {"#r#R1#s#S2#d#20260301#id#X", "#r#R1#s#S2#d#20260301", "R1#s#S2"},
      {"PLAIN", "", ""},
      {"#id#X", "", ""},
      {"#r##d#x", "", ""},
      {"#r#R#d#1#id#X#id#Y", "", "R"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(KvCDatabaseMergeManager::generatedPrefixOfSyncID(row.id), row.prefix)
        << row.id.toStdString();
    EXPECT_EQ(KvCDatabaseMergeManager::rulePartOfSyncID(row.id), row.rule) << row.id.toStdString();
  }
}

}  // namespace
