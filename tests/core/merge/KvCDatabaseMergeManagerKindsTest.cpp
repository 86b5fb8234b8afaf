// The steps of the later kinds called one by one on two small stores, without a merge thread:
// the winner rule decides (A's last synchronisation lies between the two change dates), so no
// question is asked. Rules and their structure changes, prices and buys, analyser settings and
// filter sets, the texts of fetch intervals, and the balances checked against python's decimal.

#include "KvCDEntityClasses.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHelper.h"
#include "Localization.h"
#include "TestEnvironment.h"

#include "CryptStore.h"
#include "Decimal.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <gtest/gtest.h>

#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

namespace {

// One file-backed store: the coordinator that holds it, the context the objects live in, and the
// file's path. The fixture later moves `context` out into the engine, so after SetUp only
// `coordinator` and `path` are still filled here.
struct KindsStore {
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<kvp::ManagedObjectContext> context;
  QString path;
  // Returns false as soon as the model cannot be loaded or the store cannot be added. `context` is
  // then still null and `path` empty, so a caller has to check the result before it uses either.
  bool open(const QString& file) {
    // Loaded once for the whole test process and shared by the coordinators of both stores. A
    // failed load is kept just the same: each later call then returns false without trying again.
    static std::shared_ptr<const kvp::ManagedObjectModel> model = kvp::ManagedObjectModel::fromFile(
        KvCOpenDatabaseManager::urlForModelNamed(KvCOpenDatabaseManager::currentModelName()));
    if (!model) return false;
    // The registration outlives a single store, and open() runs twice per fixture, so it asks
    // first and registers only when the type is not known yet.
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
    // Set last, only when the store is open. The balance tests hand this path to the Python
    // script, which reads the saved file on its own.
    path = file;
    return true;
  }
};

// An instant in 2026 on the full hour, in UTC so that the time zone of the machine does not shift
// a date into another day. Without an hour it is noon: kindsDay(6, 1) is 1 June 12:00, kindsDay(6,
// 15, 10) is 15 June 10:00.
QDateTime kindsDay(int month, int day, int hour = 12) {
  return QDateTime(QDate(2026, month, day), QTime(hour, 0), QTimeZone::utc());
}

// Gives each test two fresh stores with a user and the four root lists, and an engine that works
// on them. The dates of all tests read against two marks: the last synchronisation on 1 June 12:00
// and the merge's time on 15 June 10:00. May lies before both, 5 to 12 June between them, 20 June
// and 1 July after both.
class KindsMergeTest : public testing::Test {
 protected:
  void SetUp() override {
    KvCDEntityClasses::registerClasses();  // as the application has done before any merge
    // "Now" is pinned to the same instant as the engine's current synchronisation date below, so
    // results do not depend on the day the tests run. The provider is set for the process, not for
    // this object, hence the reset in TearDown.
    KvHelper::setCurrentDateProviderForTesting([] { return kindsDay(6, 15, 10); });
    // A fatal failure here ends SetUp, and the test body is skipped. TearDown still runs, with
    // `engine` null, which its reset() tolerates.
    ASSERT_TRUE(a.open(dir.filePath("a.kvcryptdata")));
    ASSERT_TRUE(b.open(dir.filePath("b.kvcryptdata")));
    // Plain pointers taken before the contexts change hands. Moving a unique_ptr does not move the
    // object it points to, so they stay usable for as long as the new owner keeps the contexts.
    mocA = a.context.get();
    mocB = b.context.get();
    // The two .kvdb names only serve to create the engine; the fixture puts no files there. The
    // data comes from the .kvcryptdata stores opened above, whose contexts are handed over at the
    // end of SetUp.
    engine = KvCDatabaseMergeManager::create(QUrl::fromLocalFile(dir.filePath("a.kvdb")),
                                             QUrl::fromLocalFile(dir.filePath("b.kvdb")));
    // The tests for stocks, budgets and analyses reach their root lists through userA() and
    // userB(), so both stores need a user with all four relations set. These objects are made
    // before the engine adopts the contexts.
    for (kvp::ManagedObjectContext* context : {mocA, mocB}) {
      kvp::ManagedObject* user = make(context, "User", {{"main_currency", "EUR"}});
      for (const auto& [root, entity] :
           {std::pair{"mainAccountList", "AccountList"}, std::pair{"mainStockList", "StockList"},
            std::pair{"mainBudgetList", "BudgetList"},
            std::pair{"mainAnalysesList", "AnalysesList"}})
        user->setRelatedObject(root, make(context, entity));
    }
    // These two dates decide who wins. If one side changed on 1 May and the other on 5 June, 1
    // June lies between them and the later side wins without a question. With 5 June and 10 June
    // both sides changed since, and the dates alone name no winner.
    engine->setLastSyncDateBetweenDatabases(kindsDay(6, 1));
    engine->setCurrentSyncDate(kindsDay(6, 15, 10));
    // Ownership goes to the engine. From here on a.context and b.context are null, and the tests
    // work through mocA and mocB instead.
    std::unique_ptr<kvp::ManagedObjectContext> ownA = std::move(a.context);
    std::unique_ptr<kvp::ManagedObjectContext> ownB = std::move(b.context);
    engine->adoptContextsForBenchmark(std::move(ownA), std::move(ownB), false);
  }
  // The engine goes first, while the pinned date is still in force; only then is the provider
  // taken away, so that the next test in the process does not inherit it.
  void TearDown() override {
    engine.reset();
    KvHelper::setCurrentDateProviderForTesting(nullptr);
  }

  // Inserts one object and writes the given values with the primitive setter. What is not in
  // `values` stays unset: an object made without "sync_last_change_date" counts as never changed,
  // which several tests below depend on.
  static kvp::ManagedObject* make(kvp::ManagedObjectContext* context, const char* entity,
                                  const QVariantMap& values = {}) {
    kvp::ManagedObject* object = context->insertNewObjectForEntityForName(entity);
    for (auto it = values.begin(); it != values.end(); ++it)
      object->setPrimitiveValueForKey(it.value(), it.key());
    return object;
  }
  // One object in each store with the same sync ID, and the values of both.
  std::pair<kvp::ManagedObject*, kvp::ManagedObject*> pair(const char* entity, const QString& id,
                                                           const QVariantMap& values = {}) {
    // The ID is put into a copy, so one value map can serve several pairs. Should `values` already
    // hold a "sync_unique_id", the insert replaces it.
    QVariantMap withID = values;
    withID.insert("sync_unique_id", id);
    return {make(mocA, entity, withID), make(mocB, entity, withID)};
  }
  // Two accounts mapped onto each other.
  std::pair<kvp::ManagedObject*, kvp::ManagedObject*> accounts(const QString& id) {
    // The ID doubles as the title, which lets tests compare account names directly.
    auto [x, y] = pair("Account", id, {{"title", id}});
    // The value comes first and the key second: B's object is the key, A's the value. The tables
    // in these tests are filled and asked in this direction, from B to A.
    engine->mappedAccounts.setObjectForKey(x, y);
    return {x, y};
  }

  // Declared first and therefore destroyed last: the engine and the stores' coordinators are
  // released before the directory and its files are removed.
  QTemporaryDir dir;
  KindsStore a, b;
  kvp::ManagedObjectContext* mocA = nullptr;
  kvp::ManagedObjectContext* mocB = nullptr;
  std::shared_ptr<KvCDatabaseMergeManager> engine;
};

// Needs no stores, since the text comes from a static method. The special values are 0, -1 and -2;
// a negative number without a meaning, such as -3, gives "?".
TEST(MergeIntervalTexts, SecondsNameTheirIntervalOrAreANumber) {
  // The keys count minutes while the argument counts seconds. 7200 seconds are 120 minutes and use
  // the key ending in 120; 120 seconds have no text of their own and get the general format with
  // the number 120 filled in.
  const struct {
    qint64 seconds;
    QString text;
  } cases[] = {
      {0, kvp::tr("_ACC_SETTINGS_INTERVAL_MANUALLY", "KvCoreLocalizable")},
      {60, kvp::tr("_ACC_SETTINGS_INTERVAL_1", "KvCoreLocalizable")},
      {120, kvp::tr("_ACC_SETTINGS_INTERVAL_X_SECS", "KvCoreLocalizable").arg(120)},
      {7200, kvp::tr("_ACC_SETTINGS_INTERVAL_120", "KvCoreLocalizable")},
      {-1, kvp::tr("_ACC_SETTINGS_INTERVAL_START_UP", "KvCoreLocalizable")},
      {-2, kvp::tr("_ACC_SETTINGS_INTERVAL_APPLICATION_SETTINGS", "KvCoreLocalizable")},
      {-3, "?"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KvCDatabaseMergeManager::loadTimeIntervalDescriptionStringForSecounds(c.seconds),
              c.text)
        << c.seconds;
  }
  // The number is an argument of the localised format, never a key of its own.
  EXPECT_TRUE(
      KvCDatabaseMergeManager::loadTimeIntervalDescriptionStringForSecounds(120).contains("120"));
  // Guards the table above against a missing translation. If tr() handed back its key, the rows
  // without a number would compare key with key and pass without proving anything.
  EXPECT_NE(kvp::tr("_ACC_SETTINGS_INTERVAL_1", "KvCoreLocalizable"), "_ACC_SETTINGS_INTERVAL_1");
}

// Two separate questions are put to each pair: whether the rules count as equal, and whether their
// structure differs. Neither answer follows from the other, as the rows for another hour (equal,
// yet a structure change) and another comment (not equal, no structure change) show.
TEST_F(KindsMergeTest, RulesCountDaysForEqualityButInstantsForTheirStructure) {
  auto [accountA, accountB] = accounts("Giro");
  auto [otherA, otherB] = accounts("Savings");
  // Each row changes one thing on B against the shared values set in the loop. An absent amount
  // against 5 is no difference, but 7 against 5 is one.
  const struct {
    const char* what;
    // Written over B's values once both rules are filled. An empty QVariant clears the value,
    // which is how a row takes the end date or the amount away from B alone.
    QVariantMap changeB;
    // Puts B's rule on "Savings" while A's stays on "Giro". Both accounts are mapped, so B's
    // account translates to an account of A that is not the one A's rule has.
    bool moveB;
    // Start dates count by day here: 1 January 9:00 against 18:00 is equal, against 2 January it
    // is not. The account does not count at all.
    bool equal;
    // Start dates count as instants here, so 9:00 against 18:00 on one day is already a change.
    // The end date, the repeat factor and the account count too; comment, title, amount and the
    // finished flag do not.
    bool structure;
  } cases[] = {
      {"same", {}, false, true, false},
      {"start at another hour", {{"start_date", kindsDay(1, 1, 18)}}, false, true, true},
      {"start on another day", {{"start_date", kindsDay(1, 2)}}, false, false, true},
      {"no end on one side", {{"end_date", QVariant()}}, false, false, true},
      {"other repeat factor", {{"repeat_factor", 2}}, false, false, true},
      {"other comment", {{"comment", "B"}}, false, false, false},
      {"absent against empty title", {{"title", ""}}, false, true, false},
      {"amount on one side only", {{"amount", QVariant()}}, false, true, false},
      {"other amount", {{"amount", QVariant::fromValue(kvp::Decimal(7))}}, false, false, false},
      {"finished and transfer amount", {{"finished", true}}, false, true, false},
      {"other account", {}, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each row, and the pair takes the row's text as its sync ID, so no row sees
    // what an earlier one changed.
    const QVariantMap values{{"start_date", kindsDay(1, 1, 9)},
                             {"end_date", kindsDay(12, 1)},
                             {"repeat_factor", 1},
                             {"repeat_modus", 3},
                             {"amount", QVariant::fromValue(kvp::Decimal(5))},
                             {"comment", "A"}};
    auto [ruleA, ruleB] = pair("RecurringRule", c.what, values);
    ruleA->setRelatedObject("account", accountA);
    ruleB->setRelatedObject("account", c.moveB ? otherB : accountB);
    // A's title is set to null explicitly while B's becomes an empty string through changeB. The
    // row expects the two to count as the same title.
    if (QString(c.what) == "absent against empty title")
      ruleA->setPrimitiveValueForKey({}, "title");
    for (auto it = c.changeB.begin(); it != c.changeB.end(); ++it)
      ruleB->setPrimitiveValueForKey(it.value(), it.key());
    EXPECT_EQ(engine->isRecurringRuleAEqualToRecurringRuleB(ruleA, ruleB), c.equal);
    EXPECT_EQ(engine->isThereAStructureChangeBetweenRuleAAndRuleB(ruleA, ruleB), c.structure);
  }
}

// Five rules of B go through one call, one for each outcome: B wins, A wins, nothing to decide,
// created in A, and skipped. Checked afterwards are A's values, the two sets that record structure
// changes, and the table from B's rules to A's.
TEST_F(KindsMergeTest, TheWinningScheduleIsRecordedForTheTransactionMerge) {
  auto [accountA, accountB] = accounts("Giro");
  auto [goneA, goneB] = accounts("Gone");
  // Only marks the account for deletion; the object is still there. The mark is what keeps the
  // merge from creating rules for it.
  engine->accountObjectsToDelete.insert(goneA);
  const QVariantMap schedule{{"start_date", kindsDay(1, 1)}, {"repeat_factor", 1}};
  // B changed later (after the last synchronisation, A before it): B's schedule is taken.
  auto [laterB_A, laterB_B] = pair("RecurringRule", "laterB", schedule);
  // The factor is a structure change, 1 against 3, while the title is not. Both have to arrive in
  // A, so the test covers the plain values along with the schedule.
  laterB_B->setPrimitiveValueForKey(3, "repeat_factor");
  laterB_B->setPrimitiveValueForKey("B's title", "title");
  laterB_A->setPrimitiveValueForKey(kindsDay(5, 1), "sync_last_change_date");
  laterB_B->setPrimitiveValueForKey(kindsDay(6, 5), "sync_last_change_date");
  // A changed later with another end: A stays and is recorded.
  auto [laterA_A, laterA_B] = pair("RecurringRule", "laterA", schedule);
  // The same decision the other way round: A is dated 5 June and B 1 May. B has no end date, so
  // A's end on 1 September is the structure change that gets recorded.
  laterA_A->setPrimitiveValueForKey(kindsDay(9, 1), "end_date");
  laterA_A->setPrimitiveValueForKey(kindsDay(6, 5), "sync_last_change_date");
  laterA_B->setPrimitiveValueForKey(kindsDay(5, 1), "sync_last_change_date");
  // Equal dates: nothing compared, nothing recorded.
  auto [sameA, sameB] = pair("RecurringRule", "same", schedule);
  // A real difference, 1 against 9, that has to go unnoticed: both change dates are 1 May, and
  // equal dates end the comparison before any value is looked at.
  sameB->setPrimitiveValueForKey(9, "repeat_factor");
  for (kvp::ManagedObject* rule : {sameA, sameB})
    rule->setPrimitiveValueForKey(kindsDay(5, 1), "sync_last_change_date");
  // Each pair hangs on the mapped "Giro" accounts, so the account adds no structure change of its
  // own to the ones set up above.
  for (kvp::ManagedObject* rule : {laterB_A, laterA_A, sameA})
    rule->setRelatedObject("account", accountA);
  for (kvp::ManagedObject* rule : {laterB_B, laterA_B, sameB})
    rule->setRelatedObject("account", accountB);
  // New in B: on an account that stays (created), on an account being deleted (not created).
  kvp::ManagedObject* newB =
      make(mocB, "RecurringRule",
           {{"sync_unique_id", "new"}, {"sync_last_change_date", kindsDay(5, 2)}});
  newB->setRelatedObject("account", accountB);
  newB->setRelatedObject("transfer_account", accountB);  // its own account: no transfer
  kvp::ManagedObject* orphanB = make(mocB, "RecurringRule", {{"sync_unique_id", "orphan"}});
  orphanB->setRelatedObject("account", goneB);
  // A split whose rule is not taken over. Created in A it would have no rule to belong to, so the
  // fetch at the end expects no split there.
  kvp::ManagedObject* splitB = make(mocB, "RecurringSplit", {{"sync_unique_id", "orphan split"}});
  splitB->setRelatedObject("recurring_rule", orphanB);

  KvCDatabaseMergeManager::ObjectMapTable rules;
  KvErrorPtr error;
  // The call has to succeed although one rule is left out: skipping a rule of a deleted account is
  // a normal outcome, not an error. B's rules are the input, and `rules` is filled with their
  // counterparts in A.
  ASSERT_TRUE(engine->mapAndMergeRecurringsRulesFromBWithRuleMapTable(
      {laterB_B, laterA_B, sameB, newB, orphanB}, rules, &error));
  EXPECT_EQ(laterB_A->integerValue("repeat_factor"), 3);
  EXPECT_EQ(laterB_A->stringValue("title"), "B's title");
  // The winner's change date travels with its values. Both sides then carry 5 June, and by the
  // rule for equal dates the next comparison has nothing to do.
  EXPECT_EQ(laterB_A->dateValue("sync_last_change_date"), kindsDay(6, 5));
  EXPECT_EQ(laterA_A->dateValue("end_date"), kindsDay(9, 1));
  EXPECT_EQ(sameA->integerValue("repeat_factor"), 1);
  // Each set holds the winner's own object: B's rule when B wins, A's when A wins. The equality
  // with a one-element set also proves that the undecided, new and skipped rules are in neither.
  EXPECT_EQ(engine->structureChangeRecRulesBWinnerB, QSet<kvp::ManagedObject*>{laterB_B});
  EXPECT_EQ(engine->structureChangeRecRulesAWinnerA, QSet<kvp::ManagedObject*>{laterA_A});
  const auto created = rules.objectForKey(newB);
  ASSERT_TRUE(created);
  // The new rule lives in A's context, so its account is A's, found through mappedAccounts, and
  // not the B account that the original points to.
  EXPECT_EQ((*created)->relatedObject("account"), accountA);
  EXPECT_EQ((*created)->relatedObject("transfer_account"), nullptr);
  EXPECT_EQ((*created)->stringValue("sync_unique_id"), "new");
  // No entry at all rather than an entry with null. Whoever looks up this rule's counterpart has
  // to expect that there is none.
  EXPECT_FALSE(rules.objectForKey(orphanB));
  kvp::FetchRequest splits;
  splits.setEntityName("RecurringSplit");
  EXPECT_TRUE(mocA->executeFetchRequest(splits, nullptr)->isEmpty());
}

// Both sides changed since the last synchronisation and nothing differs that counts: A is kept,
// and no older than B afterwards, so that the next synchronisation does not hand the object to
// B after all. Never later than the merge's time.
TEST_F(KindsMergeTest, AKeptAgainstALaterBIsLeftNoOlderThanB) {
  auto [accountA, accountB] = accounts("Giro");
  const struct {
    const char* entity;
    QVariantMap values;  // the same on both sides
  } cases[] = {
      // A start at another time of the same day (below): equal, though a structure change.
      {"RecurringRule", {{"title", "Rent"}, {"start_date", kindsDay(1, 1, 8)}}},
      {"RecurringSplit", {{"title", "Part"}}},
      {"MediaObject", {{"title", "Receipt"}, {"file_name", "r.pdf"}}},
  };
  KvCDatabaseMergeManager::ObjectMapTable rules, media;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    auto [objectA, objectB] = pair(c.entity, c.entity, c.values);
    // 5 June and 10 June both lie after the last synchronisation on 1 June, so the dates give no
    // winner, and the equal values leave nothing to ask about.
    objectA->setPrimitiveValueForKey(kindsDay(6, 5), "sync_last_change_date");
    objectB->setPrimitiveValueForKey(kindsDay(6, 10), "sync_last_change_date");
    if (QLatin1String(c.entity) == QLatin1String("RecurringRule")) {
      objectA->setRelatedObject("account", accountA);
      objectB->setRelatedObject("account", accountB);
      // 8:00 against 20:00 on 1 January: equal by day, so A is kept with its own start, but the
      // instants differ. A's rule must therefore still be recorded as the winning schedule.
      objectB->setPrimitiveValueForKey(kindsDay(1, 1, 20), "start_date");
      EXPECT_TRUE(engine->mergeRecurringRuleAWithRecurringRuleB(objectA, objectB, nullptr));
      EXPECT_EQ(objectA->dateValue("start_date"), kindsDay(1, 1, 8));
      EXPECT_TRUE(engine->structureChangeRecRulesAWinnerA.contains(objectA));
    } else if (QLatin1String(c.entity) == QLatin1String("RecurringSplit")) {
      EXPECT_TRUE(
          engine->mergeRecurringSplitAWithRecurringSplitB(objectA, objectB, rules, nullptr));
    } else {
      EXPECT_TRUE(engine->mergeMediaAWithMediaBWithMediaMapTableWithError(objectA, objectB, media,
                                                                          nullptr));
    }
    EXPECT_EQ(objectA->dateValue("sync_last_change_date"), kindsDay(6, 10));
  }
  // B's date after the merge's time: A goes no further than that time.
  auto [ruleA, ruleB] = pair("RecurringRule", "future", {{"title", "Rent"}});
  // The date A receives is the earlier of B's date and the merge's time. B's 20 June lies beyond
  // 15 June 10:00, so A moves from 5 June to 15 June 10:00 and not to 20 June.
  ruleA->setPrimitiveValueForKey(kindsDay(6, 5), "sync_last_change_date");
  ruleB->setPrimitiveValueForKey(kindsDay(6, 20), "sync_last_change_date");
  EXPECT_TRUE(engine->mergeRecurringRuleAWithRecurringRuleB(ruleA, ruleB, nullptr));
  EXPECT_EQ(ruleA->dateValue("sync_last_change_date"), kindsDay(6, 15, 10));
}

// A folder or stock A never changed has no date: B's dated move of it is the later change.
TEST_F(KindsMergeTest, UndatedStocksAndFoldersOfAFollowTheirDatedMoveInB) {
  ASSERT_TRUE(engine->userA() && engine->userB());
  kvp::ManagedObject* rootA = engine->userA()->relatedObject("mainStockList");
  kvp::ManagedObject* rootB = engine->userB()->relatedObject("mainStockList");
  ASSERT_TRUE(rootA && rootB);
  auto [homeA, homeB] = pair("StockList", "home", {{"name", "Home"}});
  auto [subA, subB] = pair("StockList", "sub", {{"name", "Sub"}});
  auto [stockA, stockB] = pair("Stock", "stock", {{"name", "ACME"}});
  for (kvp::ManagedObject* object : {homeA, subA, stockA}) object->setRelatedObject("list", rootA);
  homeB->setRelatedObject("list", rootB);
  for (kvp::ManagedObject* object : {subB, stockB}) {
    object->setRelatedObject("list", homeB);
    object->setPrimitiveValueForKey(kindsDay(6, 10), "sync_last_change_date");
  }
  KvCDatabaseMergeManager::ObjectMapTable folders;
  // The folder table translates B's parent into A's. With homeB as key and homeA as value, a move
  // into homeB becomes a move into homeA; a folder of B must never become the parent of an object
  // in A.
  folders.setObjectForKey(rootA, rootB);
  folders.setObjectForKey(homeA, homeB);
  folders.setObjectForKey(subA, subB);
  EXPECT_TRUE(engine->mergeStockFolderAWithStockFolderB(subA, subB, folders, nullptr));
  EXPECT_TRUE(engine->mergeStockAWithStockB(stockA, stockB, folders, {}, {}, nullptr));
  for (kvp::ManagedObject* object : {subA, stockA}) {
    EXPECT_EQ(object->relatedObject("list"), homeA) << object->stringValue("name").toStdString();
    EXPECT_EQ(object->dateValue("sync_last_change_date"), kindsDay(6, 10));
  }
}

// The budget and analyses trees follow the later change as the account tree does: a folder or
// object A never changed (no date) follows B's dated move, and one kept against a B dated after
// the merge began is left no older than the merge's time, so that the next synchronisation does
// not hand it to the B values just kept out.
TEST_F(KindsMergeTest, BudgetAndAnalysesTreesFollowTheLaterChange) {
  using Kind = KvCDatabaseMergeManager::AnalyserKind;
  ASSERT_TRUE(engine->userA() && engine->userB());
  // One set of checks for five kinds. In the folder rows `kind` and `folderKind` are the same, and
  // that equality picks the folder step further down; the budget, chart and report rows go through
  // the object step.
  const struct {
    const char* what;
    Kind kind;
    const char* entity;
    Kind folderKind;
    const char* folderEntity;
    const char* root;
  } cases[] = {
      {"budget folder", Kind::BudgetFolder, "BudgetList", Kind::BudgetFolder, "BudgetList",
       "mainBudgetList"},
      {"budget", Kind::Budget, "Budget", Kind::BudgetFolder, "BudgetList", "mainBudgetList"},
      {"analyses folder", Kind::AnalysesFolder, "AnalysesList", Kind::AnalysesFolder,
       "AnalysesList", "mainAnalysesList"},
      {"chart", Kind::Chart, "Chart", Kind::AnalysesFolder, "AnalysesList", "mainAnalysesList"},
      {"report", Kind::Report, "Report", Kind::AnalysesFolder, "AnalysesList", "mainAnalysesList"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    kvp::ManagedObject* rootA = engine->userA()->relatedObject(c.root);
    kvp::ManagedObject* rootB = engine->userB()->relatedObject(c.root);
    ASSERT_TRUE(rootA && rootB);
    // Becomes part of each sync ID. The rows share stores and roots, so without it "home" and the
    // merged objects of two rows on the same tree would carry the same ID.
    const QString tag = QLatin1String(c.what);
    auto [homeA, homeB] = pair(c.folderEntity, "home " + tag, {{"name", "Home"}});
    homeA->setRelatedObject("list", rootA);
    homeB->setRelatedObject("list", rootB);
    KvCDatabaseMergeManager::ObjectMapTable folders;
    folders.setObjectForKey(rootA, rootB);
    folders.setObjectForKey(homeA, homeB);
    // The folder and the object step take the same arguments, so the three situations below can be
    // written once for both.
    const auto merge = [&](kvp::ManagedObject* x, kvp::ManagedObject* y) {
      return c.kind == c.folderKind
                 ? engine->mergeAnalyserFolderAWithFolderB(c.kind, x, y, folders, nullptr)
                 : engine->mergeAnalyserObjectAWithObjectB(c.kind, x, y, folders, nullptr);
    };
    // Undated in A, moved into another folder in B.
    auto [undatedA, undatedB] = pair(c.entity, "undated " + tag, {{"name", "Same"}});
    undatedA->setRelatedObject("list", rootA);
    undatedB->setRelatedObject("list", homeB);
    undatedB->setPrimitiveValueForKey(kindsDay(6, 10), "sync_last_change_date");
    EXPECT_TRUE(merge(undatedA, undatedB));
    EXPECT_EQ(undatedA->relatedObject("list"), homeA);
    EXPECT_EQ(undatedA->dateValue("sync_last_change_date"), kindsDay(6, 10));
    // Kept (nothing that counts differs, no winner) against a B dated after the merge began.
    auto [keptA, keptB] = pair(c.entity, "kept " + tag, {{"name", "Same"}});
    keptA->setRelatedObject("list", rootA);
    keptB->setRelatedObject("list", rootB);
    keptA->setPrimitiveValueForKey(kindsDay(6, 5), "sync_last_change_date");
    keptB->setPrimitiveValueForKey(kindsDay(6, 20), "sync_last_change_date");
    EXPECT_TRUE(merge(keptA, keptB));
    EXPECT_EQ(keptA->dateValue("sync_last_change_date"), kindsDay(6, 15, 10));
    EXPECT_EQ(keptA->relatedObject("list"), rootA);
    // A later A is left as it is.
    auto [laterA, laterB] = pair(c.entity, "later " + tag, {{"name", "Same"}});
    // B has moved the object to "home", so the two really differ in place. A's 12 June is later
    // than B's 10 June, and neither the folder nor the date of A may change.
    laterA->setRelatedObject("list", rootA);
    laterB->setRelatedObject("list", homeB);
    laterA->setPrimitiveValueForKey(kindsDay(6, 12), "sync_last_change_date");
    laterB->setPrimitiveValueForKey(kindsDay(6, 10), "sync_last_change_date");
    EXPECT_TRUE(merge(laterA, laterB));
    EXPECT_EQ(laterA->dateValue("sync_last_change_date"), kindsDay(6, 12));
    EXPECT_EQ(laterA->relatedObject("list"), rootA);
  }
}

// A provider kept against a later B (no winner, nothing that counts differs) is left no older
// than B, never later than the merge's time: otherwise the next synchronisation hands it to
// B's values after all.
TEST_F(KindsMergeTest, AProviderKeptAgainstALaterBIsLeftNoOlderThanB) {
  KvCDatabaseMergeManager::ObjectMapTable providers;
  // The third row repeats the first kind with a B dated after the merge's time: `want` is then 15
  // June 10:00 instead of B's own 20 June.
  const struct {
    const char* entity;
    QDateTime dateB;
    QDateTime want;
  } cases[] = {
      {"HBCIProvider", kindsDay(6, 10), kindsDay(6, 10)},
      {"OFXProvider", kindsDay(6, 10), kindsDay(6, 10)},
      {"HBCIProvider", kindsDay(6, 20), kindsDay(6, 15, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entity);
    // An absent customer ID and an empty one are the same.
    auto [providerA, providerB] =
        pair(c.entity, QString("provider ") + c.entity, {{"title", "Bank"}, {"user_id", "u1"}});
    // A's customer ID was never set. If this counted as a difference, the pair would no longer be
    // one in which nothing differs, and the rows would test another path.
    providerB->setPrimitiveValueForKey(QString(""), "customer_id");
    providerA->setPrimitiveValueForKey(kindsDay(6, 5), "sync_last_change_date");
    providerB->setPrimitiveValueForKey(c.dateB, "sync_last_change_date");
    if (QLatin1String(c.entity) == QLatin1String("HBCIProvider"))
      EXPECT_TRUE(engine->mergeHBCIProviderAWithHBCIProviderBWithOnlineProviderMapTable(
          providerA, providerB, providers, nullptr));
    else
      EXPECT_TRUE(engine->mergeOFXProviderAWithOFXProviderBWithOnlineProviderMapTable(
          providerA, providerB, providers, nullptr));
    EXPECT_EQ(providerA->dateValue("sync_last_change_date"), c.want);
    EXPECT_EQ(providerA->stringValue("title"), "Bank");
  }
  // A later A stays as it is.
  auto [laterA, laterB] = pair("HBCIProvider", "later", {{"title", "Bank"}});
  laterA->setPrimitiveValueForKey(kindsDay(6, 12), "sync_last_change_date");
  laterB->setPrimitiveValueForKey(kindsDay(6, 10), "sync_last_change_date");
  EXPECT_TRUE(engine->mergeHBCIProviderAWithHBCIProviderBWithOnlineProviderMapTable(
      laterA, laterB, providers, nullptr));
  EXPECT_EQ(laterA->dateValue("sync_last_change_date"), kindsDay(6, 12));
}

// Reconcile periods, price entries (also the never-asked prices of a stock that downloads
// them) and buys kept against a later B (no winner, nothing that counts differs) are left no
// older than B, never later than the merge's time.
TEST_F(KindsMergeTest, PeriodsPricesAndBuysKeptAgainstALaterBAreLeftNoOlderThanB) {
  auto [accountA, accountB] = accounts("Giro");
  auto [stockA, stockB] = pair("Stock", "manual", {{"name", "ACME"}, {"datasource", 0}});
  auto [downloadA, downloadB] = pair("Stock", "download", {{"name", "Quote"}, {"datasource", 1}});
  KvCDatabaseMergeManager::ObjectMapTable periods;
  // The same expectation for three kinds with different owners: periods belong to an account,
  // prices and buys to a stock. In the downloaded row B's close amount is 9 against A's 5, and A
  // is still expected to be kept without a question.
  const struct {
    const char* what;
    const char* entity;
    kvp::ManagedObject* ownerA;
    kvp::ManagedObject* ownerB;
    QVariantMap valuesB;  // B's values over the shared ones
    QDateTime dateB;
    QDateTime want;
  } cases[] = {
      {"period", "Reconcile", accountA, accountB, {}, kindsDay(6, 10), kindsDay(6, 10)},
      {"price", "StockEntry", stockA, stockB, {}, kindsDay(6, 10), kindsDay(6, 10)},
      {"downloaded price",
       "StockEntry",
       downloadA,
       downloadB,
       {{"close_amount", 9}},
       kindsDay(6, 10),
       kindsDay(6, 10)},
      {"buy", "StockBuy", stockA, stockB, {}, kindsDay(6, 10), kindsDay(6, 10)},
      {"buy, B after the merge's time",
       "StockBuy",
       stockA,
       stockB,
       {},
       kindsDay(6, 20),
       kindsDay(6, 15, 10)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Decides three things for the row: which values the pair gets, whether its owner hangs on
    // "account" or "stock", and which merge step is called.
    const bool period = QLatin1String(c.entity) == QLatin1String("Reconcile");
    QVariantMap shared;
    if (period)
      shared = {{"start_date", kindsDay(1, 1)}, {"end_balance", 10}};
    else
      shared = {{"date", kindsDay(2, 1)}, {"close_amount", 5}, {"price", 5}, {"quantity", 1.0}};
    auto [objectA, objectB] = pair(c.entity, QLatin1String(c.what), shared);
    // Applied to B after both objects have the shared values, so a row lists only what differs.
    for (auto it = c.valuesB.begin(); it != c.valuesB.end(); ++it)
      objectB->setPrimitiveValueForKey(it.value(), it.key());
    const char* owner = period ? "account" : "stock";
    objectA->setRelatedObject(owner, c.ownerA);
    objectB->setRelatedObject(owner, c.ownerB);
    objectA->setPrimitiveValueForKey(kindsDay(6, 5), "sync_last_change_date");
    objectB->setPrimitiveValueForKey(c.dateB, "sync_last_change_date");
    if (period)
      EXPECT_TRUE(engine->mergeReconcileAWithReconcileBWithReconcileMapTable(objectA, objectB,
                                                                             periods, nullptr));
    else if (QLatin1String(c.entity) == QLatin1String("StockEntry"))
      EXPECT_TRUE(engine->mergeStockEntryAWithStockEntryB(objectA, objectB, nullptr));
    else
      EXPECT_TRUE(engine->mergeStockBuyAWithStockBuyB(objectA, objectB, nullptr));
    EXPECT_EQ(objectA->dateValue("sync_last_change_date"), c.want);
    EXPECT_EQ(objectA->relatedObject(owner), c.ownerA);
  }
}

// Prices and buys follow opposite rules. A stock has one price per day, so the day makes the pair
// whatever the IDs say. Two buys with equal values can be two purchases, so only the ID makes a
// pair.
TEST_F(KindsMergeTest, PricesPairByDayAndBuysOnlyByIdentity) {
  auto [stockA, stockB] = pair("Stock", "stock", {{"name", "ACME"}});
  // The context and the stock must belong to the same store, since the new entry is linked to that
  // stock.
  const auto price = [&](kvp::ManagedObjectContext* context, kvp::ManagedObject* stock,
                         const char* id, const QDateTime& day) {
    kvp::ManagedObject* entry =
        make(context, "StockEntry", {{"sync_unique_id", id}, {"date", day}});
    entry->setRelatedObject("stock", stock);
    return entry;
  };
  // Different IDs, and 8:00 against 20:00 on 2 March: one day, hence one price. The "moved" pair
  // below is the reverse case, one ID on 3 and 4 March.
  kvp::ManagedObject* dayA = price(mocA, stockA, "a-day", kindsDay(3, 2, 8));
  kvp::ManagedObject* dayB = price(mocB, stockB, "b-day", kindsDay(3, 2, 20));
  kvp::ManagedObject* movedA = price(mocA, stockA, "moved", kindsDay(3, 3));
  kvp::ManagedObject* movedB = price(mocB, stockB, "moved", kindsDay(3, 4));
  // Date, price and quantity are identical on both sides, so nothing but the IDs set below can
  // tell the two buys apart.
  const QVariantMap buy{{"date", kindsDay(3, 2)},
                        {"price", QVariant::fromValue(kvp::Decimal(10))},
                        {"quantity", 2.0}};
  kvp::ManagedObject* buyA = make(mocA, "StockBuy", buy);
  kvp::ManagedObject* buyB = make(mocB, "StockBuy", buy);
  buyA->setPrimitiveValueForKey("buy-a", "sync_unique_id");
  buyB->setPrimitiveValueForKey("buy-b", "sync_unique_id");
  buyA->setRelatedObject("stock", stockA);
  buyB->setRelatedObject("stock", stockB);

  KvCDatabaseMergeManager::ObjectMapTable prices, buys;
  ASSERT_TRUE(engine->buildStockEntriesMapTableWithBStocksEntries({dayB, movedB}, {dayA, movedA},
                                                                  prices, {}, stockA, nullptr));
  // value_or() turns a missing entry into null, so a failed pairing shows up as a failed
  // comparison and an empty optional is never dereferenced.
  EXPECT_EQ(prices.objectForKey(dayB).value_or(nullptr), dayA);
  const auto moved = prices.objectForKey(movedB);
  ASSERT_TRUE(moved);
  EXPECT_NE(*moved, movedA);  // the same ID on another day is another price: created
  EXPECT_EQ((*moved)->relatedObject("stock"), stockA);
  ASSERT_TRUE(
      engine->buildStockBuyMapTableWithBStocksBuys({buyB}, {buyA}, buys, {}, stockA, nullptr));
  const auto bought = buys.objectForKey(buyB);
  ASSERT_TRUE(bought);
  EXPECT_NE(*bought, buyA);
  // A's own buy and the one created for B's: 1 + 1 = 2. One would mean that the two purchases had
  // been folded into one.
  EXPECT_EQ(stockA->relatedObjectCount("buys"), 2);
}

// Filter sets of B name accounts of B, so each comparison and transfer first translates them
// through mappedAccounts. One budget pair is changed step by step, and each check builds on the
// state the previous step left behind; the order of the blocks matters.
TEST_F(KindsMergeTest, FilterMembersTravelThroughTheMapsAndSettingsCompareInA) {
  auto [giroA, giroB] = accounts("Giro");
  auto [cardA, cardB] = accounts("Card");
  // Never entered in mappedAccounts, so it has no counterpart in A and must drop out whenever B's
  // set is translated.
  kvp::ManagedObject* onlyB = make(mocB, "Account", {{"title", "Only in B"}});
  auto [goneA, goneB] = accounts("Gone");
  engine->accountObjectsToDelete.insert(goneA);
  // Every account gets the same flag, the one marked for deletion included. When "Gone" is missing
  // from the active accounts later on, the flag cannot be the reason.
  for (kvp::ManagedObject* account : {giroA, cardA, giroB, cardB, onlyB, goneA, goneB})
    account->setPrimitiveValueForKey(true, "included_in_funds");
  kvp::ManagedObject* categoryA = make(mocA, "Category", {{"name", "Food"}});
  const QVariantMap settings{
      {"name", "Budget"}, {"use_tags", true}, {"tags", "rent food"}, {"use_categories", true}};
  auto [budgetA, budgetB] = pair("Budget", "budget", settings);
  budgetB->setRelatedObjects("accounts", {giroB, cardB, onlyB});
  budgetA->setRelatedObjects("accounts", {giroA});
  budgetA->setRelatedObjects("categories", {categoryA});
  budgetB->setPrimitiveValueForKey("food rent", "tags");

  // The set of B's budget in A: its mapped members only.
  const auto activeB = engine->activeAccountsInAForAnalyserObjectAorB(budgetB);
  ASSERT_TRUE(activeB);
  // Compared as sets, because the order of the accounts is not part of the rule.
  EXPECT_EQ(QSet<kvp::ManagedObject*>(activeB->begin(), activeB->end()),
            (QSet<kvp::ManagedObject*>{giroA, cardA}));
  EXPECT_FALSE(engine->sameAnalyserObjectAAndAnalyserObjectB(budgetA, budgetB));
  // The source comes first and the target second: B's settings are written into A's budget.
  engine->transferAttributesExceptListFromAnalyserObjectBToAnalyserObjectA(budgetB, budgetA);
  EXPECT_EQ(budgetA->relatedObjectCount("accounts"), 2);
  EXPECT_EQ(budgetA->relatedObjects("categories"), QList<kvp::ManagedObject*>{categoryA})
      << "an empty set of B leaves A's as it was";
  // Which is the one difference left between the two.
  EXPECT_FALSE(engine->sameAnalyserObjectAAndAnalyserObjectB(budgetA, budgetB));
  budgetA->setRelatedObjects("categories", {});
  // The accounts no longer count as a difference although B's set still holds three and A's two:
  // "Only in B" has no counterpart and is left out of the comparison.
  EXPECT_TRUE(engine->sameAnalyserObjectAAndAnalyserObjectB(budgetA, budgetB));
  // Tags in another order are the same tags; a repeated tag is another list.
  budgetB->setPrimitiveValueForKey("rent rent food", "tags");
  EXPECT_FALSE(engine->sameAnalyserObjectAAndAnalyserObjectB(budgetA, budgetB));
  budgetB->setPrimitiveValueForKey("food rent", "tags");
  // Automatic active accounts: every active account of A that stays, whatever the set holds.
  for (kvp::ManagedObject* budget : {budgetA, budgetB})
    budget->setPrimitiveValueForKey(true, "is_auto_active_accounts");
  const auto all = engine->activeAccountsInAForAnalyserObjectAorB(budgetA);
  ASSERT_TRUE(all);
  // Giro and Card. "Gone" is active as well but marked for deletion, and "Only in B" is no account
  // of A.
  EXPECT_EQ(all->size(), 2);
  EXPECT_FALSE(all->contains(goneA));
  // Asked for B's budget, yet the answer holds the names of A's accounts, so "Only in B" does not
  // appear although B's set contains it.
  const auto names = engine->assingedAccountNamesInAForAnalyserObjectAorB(budgetB);
  ASSERT_TRUE(names);
  EXPECT_EQ(QSet<QString>(names->begin(), names->end()), (QSet<QString>{"Giro", "Card"}));
  // Dates count by day unless the period is automatic.
  budgetA->setPrimitiveValueForKey(kindsDay(2, 1, 8), "start_date");
  budgetB->setPrimitiveValueForKey(kindsDay(2, 1, 20), "start_date");
  EXPECT_TRUE(engine->sameAnalyserObjectAAndAnalyserObjectB(budgetA, budgetB));
  budgetB->setPrimitiveValueForKey(kindsDay(2, 2), "start_date");
  EXPECT_FALSE(engine->sameAnalyserObjectAAndAnalyserObjectB(budgetA, budgetB));
  // The dates still lie on different days, 1 and 2 February. With the automatic period set on both
  // sides they no longer count, and the budgets are the same again.
  for (kvp::ManagedObject* budget : {budgetA, budgetB})
    budget->setPrimitiveValueForKey(true, "auto_time_period");
  EXPECT_TRUE(engine->sameAnalyserObjectAAndAnalyserObjectB(budgetA, budgetB));
}

// Merging a folder also checks that its way up leads to the root. If the parents run in a circle
// or the way is too long, the folder is hung directly below the root, which is what the checks
// compare with.
TEST_F(KindsMergeTest, FolderGuardsEndLoopsAndChainsBeyondTheirBound) {
  using Kind = KvCDatabaseMergeManager::AnalyserKind;
  kvp::ManagedObject* user = engine->userA();
  ASSERT_TRUE(user);
  const struct {
    const char* what;
    Kind kind;
    const char* entity;
    const char* root;
  } trees[] = {{"budget folders", Kind::BudgetFolder, "BudgetList", "mainBudgetList"},
               {"analyses folders", Kind::AnalysesFolder, "AnalysesList", "mainAnalysesList"}};
  for (const auto& tree : trees) {
    SCOPED_TRACE(tree.what);
    kvp::ManagedObject* root = user->relatedObject(tree.root);
    ASSERT_TRUE(root);
    // A chain below the root: `depth` folders, the merged one last.
    const auto chain = [&](int depth) {
      kvp::ManagedObject* parent = root;
      for (int i = 0; i < depth; ++i) {
        kvp::ManagedObject* folder = make(mocA, tree.entity);
        folder->setRelatedObject("list", parent);
        parent = folder;
      }
      return parent;
    };
    // Both sides get the same change date, so B has no say in the placement, and the folder table
    // is empty. Whatever parent the folder has afterwards comes from the guard alone.
    const auto mergeOne = [&](kvp::ManagedObject* folderA) {
      kvp::ManagedObject* folderB = make(mocB, tree.entity);
      for (kvp::ManagedObject* folder : {folderA, folderB})
        folder->setPrimitiveValueForKey(kindsDay(5, 1), "sync_last_change_date");
      KvCDatabaseMergeManager::ObjectMapTable folders;
      engine->mergeAnalyserFolderAWithFolderB(tree.kind, folderA, folderB, folders, nullptr);
      return folderA->relatedObject("list");
    };
    kvp::ManagedObject* deep = chain(1001);
    kvp::ManagedObject* deepParent = deep->relatedObject("list");
    EXPECT_EQ(mergeOne(deep), deepParent) << "1000 steps reach the root";
    EXPECT_EQ(mergeOne(chain(1002)), root) << "beyond 1000 steps";
    // A loop already in A that does not pass through the merged folder, and one that does.
    kvp::ManagedObject* x = make(mocA, tree.entity);
    kvp::ManagedObject* y = make(mocA, tree.entity);
    kvp::ManagedObject* z = make(mocA, tree.entity);
    // The way up from x is y, z, y, z and so on. It never meets x again, so a check that only
    // looks for the merged folder itself would not end here.
    x->setRelatedObject("list", y);
    y->setRelatedObject("list", z);
    z->setRelatedObject("list", y);
    EXPECT_EQ(mergeOne(x), root);
    // The first merge has moved x below the root, so both links are set again, now as a circle of
    // two that contains x.
    y->setRelatedObject("list", x);
    x->setRelatedObject("list", y);
    EXPECT_EQ(mergeOne(x), root);
  }
}

// Checks the recomputation twice: against values worked out by hand, and after the save against a
// Python script that reads the file independently.
TEST_F(KindsMergeTest, BalancesFollowStartAmountsAndActiveEntriesToTheCent) {
  // Built from text so that amounts like 0.335 are exact decimals; a double could only come close,
  // and the half cents below would round by chance.
  const auto money = [](const char* text) {
    return QVariant::fromValue(kvp::Decimal::fromString(QString::fromLatin1(text)));
  };
  // A null `start` leaves the start amount unset, which is a different case from an amount of
  // zero.
  const auto account = [&](const char* title, const char* start) {
    return make(mocA, "Account",
                {{"title", title}, {"start_amount", start ? money(start) : QVariant()}});
  };
  // Makes one day with its transactions. A null amount stays unset, and an empty list gives a day
  // without transactions, the kind the recomputation removes.
  const auto dayWith = [&](kvp::ManagedObject* owner, const QDateTime& date,
                           std::initializer_list<std::pair<const char*, bool>> entries) {
    kvp::ManagedObject* day = make(mocA, "DayBalance", {{"date", date}});
    owner->addRelatedObject("day_balances", day);
    for (const auto& [amount, active] : entries) {
      kvp::ManagedObject* entry = make(
          mocA, "Entry", {{"amount", amount ? money(amount) : QVariant()}, {"is_active", active}});
      day->addRelatedObject("entries", entry);
    }
    return day;
  };
  // Stored out of order, with a day at the last moment of today and days after it.
  kvp::ManagedObject* giro = account("Giro", "100.005");
  // After today, so the -1000 must not reach the account's balance. The day itself has a
  // transaction and is kept as one of the three remaining.
  dayWith(giro, kindsDay(7, 1), {{"-1000", true}});
  // The pinned time is 10:00, so this day's date is still to come, yet it belongs to today and
  // counts in full. The inactive 5 and the missing amount add nothing.
  dayWith(giro, QDateTime(QDate(2026, 6, 15), QTime(23, 59, 59), QTimeZone::utc()),
          {{"0.335", true}, {"0.335", true}, {"5", false}, {nullptr, true}});
  kvp::ManagedObject* empty = dayWith(giro, kindsDay(6, 10), {});
  dayWith(giro, kindsDay(6, 1), {{"-12.25", true}});
  kvp::ManagedObject* emptyOnly = account("Cash", nullptr);
  dayWith(emptyOnly, kindsDay(6, 1), {});
  account("Savings", "250");
  // The stored balance of 99 does not fit the start amount of 1. A recomputation would replace it,
  // so an unchanged 99 proves that the account was skipped.
  kvp::ManagedObject* trashed = account("Trashed", "1");
  trashed->setPrimitiveValueForKey(money("99"), "balance");
  kvp::ManagedObject* kept = dayWith(trashed, kindsDay(6, 1), {});
  engine->accountObjectsToDelete.insert(trashed);

  engine->recomputeBalancesOfAccountsInA();
  EXPECT_TRUE(empty->isDeleted());
  EXPECT_EQ(giro->relatedObjectCount("day_balances"), 3);
  // This day was added last but is the first afterwards: the days are in date order once the
  // balances are computed.
  EXPECT_EQ(giro->relatedObjects("day_balances").first()->dateValue("date"), kindsDay(6, 1));
  EXPECT_EQ(emptyOnly->relatedObjectCount("day_balances"), 0);
  // The trash keeps its stored balance and its days.
  EXPECT_EQ(trashed->decimalValue("balance"), kvp::Decimal(99));
  EXPECT_FALSE(kept->isDeleted());
  // Every sum is rounded to the cent: 100.005 - 12.25 = 87.76, + 0.335 = 88.10, + 0.335 = 88.44.
  EXPECT_EQ(giro->decimalValue("balance").toString(), "88.44");

  // The deleted account left in the store would not follow the rule: it is gone by then.
  engine->accountObjectsToDelete.clear();
  mocA->deleteObject(trashed);
  // The script opens the file and not this context, so it sees only what has been saved.
  ASSERT_TRUE(mocA->save());
  QProcess oracle;
  oracle.start("/usr/bin/python3", {kvtest::fixturePath("oracle/merge_model.py"), "balances",
                                    a.path, "-", "2026-06-15"});
  // Also false when the interpreter cannot be started, so the test stops here and does not go on
  // to judge an empty output.
  ASSERT_TRUE(oracle.waitForFinished(60000));
  // Reading drains the process's buffer, so the text is kept for both the failure message and the
  // check below.
  const QString out = QString::fromUtf8(oracle.readAllStandardOutput());
  EXPECT_EQ(oracle.exitCode(), 0) << out.toStdString()
                                  << oracle.readAllStandardError().toStdString();
  // Only Giro's three days are left. The count makes sure that the script really looked at them,
  // since a run that found no days could end with exit code 0 too.
  EXPECT_TRUE(out.contains("balanced days: 3")) << out.toStdString();
}

// Saved transactions the merge left alone are faults when the balances are recomputed: their
// stored amounts count without reading them back, while unsaved changes (a new amount, a
// deactivation, a move to another account) count as they are now.
TEST_F(KindsMergeTest, BalancesOfSavedTransactionsLeftAsFaultsCountTheirStoredAmounts) {
  const auto money = [](const char* text) {
    return QVariant::fromValue(kvp::Decimal::fromString(QString::fromLatin1(text)));
  };
  kvp::ManagedObject* giro =
      make(mocA, "Account", {{"title", "Giro"}, {"start_amount", money("10")}});
  kvp::ManagedObject* cash =
      make(mocA, "Account", {{"title", "Cash"}, {"start_amount", money("1")}});
  // In order of creation: 0 to 2 are Giro's first day, 3 to 5 its second, 6 is the one of Cash.
  // The changes and the fault checks below go by these positions.
  QList<kvp::ManagedObject*> entries;
  const auto dayWith = [&](kvp::ManagedObject* owner, const QDateTime& date,
                           std::initializer_list<std::pair<const char*, bool>> amounts) {
    kvp::ManagedObject* day = make(mocA, "DayBalance", {{"date", date}});
    owner->addRelatedObject("day_balances", day);
    for (const auto& [amount, active] : amounts) {
      kvp::ManagedObject* entry = make(
          mocA, "Entry", {{"amount", amount ? money(amount) : QVariant()}, {"is_active", active}});
      day->addRelatedObject("entries", entry);
      entries << entry;
    }
    return day;
  };
  dayWith(giro, kindsDay(6, 1), {{"-2.50", true}, {"7", false}, {nullptr, true}});
  dayWith(giro, kindsDay(6, 2), {{"100", true}, {"-0.25", true}, {"3", true}});
  kvp::ManagedObject* cashDay = dayWith(cash, kindsDay(6, 3), {{"4", true}});
  ASSERT_TRUE(mocA->save());
  // The save has to come first, because a fault keeps no values of its own and the amounts must be
  // in the store by then.
  for (kvp::ManagedObject* entry : std::as_const(entries)) mocA->refreshObject(entry, false);

  // Unsaved: a new amount, a deactivation, and a move from Giro's second day to Cash.
  entries.at(3)->setPrimitiveValueForKey(money("50"), "amount");
  entries.at(4)->setPrimitiveValueForKey(false, "is_active");
  entries.at(5)->setRelatedObject("day_balance", cashDay);

  engine->recomputeBalancesOfAccountsInA();
  // Giro: 10 - 2.50 + 50 = 57.50; Cash: 1 + 4 + 3 = 8.
  EXPECT_EQ(giro->decimalValue("balance").toString(), "57.5");
  EXPECT_EQ(cash->decimalValue("balance").toString(), "8");
  // The day's own closing balance has to follow as well, with the transaction that was moved into
  // it.
  EXPECT_EQ(cashDay->decimalValue("end_balance").toString(), "8");
  // The four transactions that were not touched. Had the recomputation read them through their
  // objects, they would be loaded now; the other three were changed above and are not expected to
  // be faults.
  for (int i : {0, 1, 2, 6}) EXPECT_TRUE(entries.at(i)->isFault()) << "entry " << i;

  // What the store says after the save, by the independent reading of the file.
  ASSERT_TRUE(mocA->save());
  QProcess oracle;
  oracle.start("/usr/bin/python3", {kvtest::fixturePath("oracle/merge_model.py"), "balances",
                                    a.path, "-", "2026-06-15"});
  ASSERT_TRUE(oracle.waitForFinished(60000));
  const QString out = QString::fromUtf8(oracle.readAllStandardOutput());
  EXPECT_EQ(oracle.exitCode(), 0) << out.toStdString()
                                  << oracle.readAllStandardError().toStdString();
  // Two days of Giro and one of Cash. Giro's second day lost a transaction to Cash but still has
  // two, so it is not removed as empty.
  EXPECT_TRUE(out.contains("balanced days: 3")) << out.toStdString();
}

// Each account's day balances are merged with their counterparts once, whatever accounts come
// after it: a day whose A side has no change date keeps its own online values even when B's
// date lies after the merge's time, in the first account as in the last.
TEST_F(KindsMergeTest, DayBalancesOfEveryAccountAreMergedOnceByTheSameRule) {
  const auto money = [](const char* text) {
    return QVariant::fromValue(kvp::Decimal::fromString(QString::fromLatin1(text)));
  };
  QList<kvp::ManagedObject*> daysA;
  QList<std::pair<kvp::ManagedObject*, kvp::ManagedObject*>> accountPairs;
  for (const char* id : {"acc-1", "acc-2"}) {
    auto [accountA, accountB] = accounts(QString::fromLatin1(id));
    // No change date on A's side, while B's day is dated 1 July, after the merge's time. The
    // online balances 1 and 2 show whose value was kept.
    kvp::ManagedObject* dayA = make(mocA, "DayBalance",
                                    {{"date", kindsDay(5, 2)},
                                     {"sync_unique_id", QString::fromLatin1(id) + "-day"},
                                     {"online_end_balance", money("1")}});
    kvp::ManagedObject* dayB = make(mocB, "DayBalance",
                                    {{"date", kindsDay(5, 2)},
                                     {"sync_unique_id", QString::fromLatin1(id) + "-day"},
                                     {"online_end_balance", money("2")},
                                     {"sync_last_change_date", kindsDay(7, 1)}});
    accountA->addRelatedObject("day_balances", dayA);
    accountB->addRelatedObject("day_balances", dayB);
    daysA << dayA;
    accountPairs << std::pair{accountA, accountB};
  }
  KvCDatabaseMergeManager::ObjectMapTable rules;
  // All accounts go through before anything is checked. If the call for acc-2 touched the days of
  // acc-1 once more, the checks below would see the result.
  for (const auto& [accountA, accountB] : std::as_const(accountPairs)) {
    KvErrorPtr error;
    ASSERT_TRUE(
        engine
            ->buildAndMergeDayBalancesMapTableForAccountBAndAccountARecurringRulesMapTableWithError(
                accountB, accountA, rules, &error));
  }
  for (kvp::ManagedObject* dayA : std::as_const(daysA)) {
    SCOPED_TRACE(dayA->stringValue("sync_unique_id").toStdString());
    EXPECT_EQ(dayA->decimalValue("online_end_balance"), kvp::Decimal(1));
    // A's day had no date and now carries the merge's time: B's 1 July is cut off at 15 June
    // 10:00.
    EXPECT_EQ(dayA->dateValue("sync_last_change_date"), kindsDay(6, 15, 10));
  }
  // One entry for each account's day: the table is shared by all accounts, and the second call
  // adds to it without dropping or doubling the first one's entry.
  EXPECT_EQ(engine->mappedDayBalances.count(), std::size_t(2));
}

}  // namespace
