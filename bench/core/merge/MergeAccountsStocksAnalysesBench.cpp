// The later kinds of a merge: a database of 200 accounts (each with a connection to one online
// provider and four days of entries), 300 recurring rules, 50 stocks with 250 prices each, and
// 100 budgets, 100 charts and 100 reports, merged with its unchanged copy: the accounts phase
// (without account pictures), the stocks and the analyses. Beside it ("AccountsStocksAnalyses/
// Fetch") opening both stores and fetching every object of these kinds once.

#include "BenchHome.h"
#include "KvCDEntityClasses.h"
#include "KvCDatabaseMergeManager.h"
#include "KvCOpenDatabaseManager.h"

#include "CryptStore.h"
#include "Decimal.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimeZone>

#include <memory>

namespace {

// Lives until the program ends, so the prepared stores are shared by both cases and all
// iterations, then removed with the folder.
QTemporaryDir& kindsBenchFolder() {
  static QTemporaryDir dir;
  return dir;
}

QString kindsBenchPath(const QString& name) {
  return QDir(kindsBenchFolder().path()).filePath(name);
}

// One open store with its context. The context is declared last and so goes before the coordinator
// it works on. BM_KindsMerge_Ours moves the context out and keeps this object, with the
// coordinator, until the engine is gone.
struct KindsBenchStore {
  std::shared_ptr<kvp::PersistentStoreCoordinator> coordinator;
  std::unique_ptr<kvp::ManagedObjectContext> context;
  bool open(const QString& path) {
    // The model is read once and shared by all stores. A failed load is kept too, so later calls
    // also return false.
    static std::shared_ptr<const kvp::ManagedObjectModel> model = kvp::ManagedObjectModel::fromFile(
        KvCOpenDatabaseManager::urlForModelNamed(KvCOpenDatabaseManager::currentModelName()));
    if (!model) return false;
    KvCDEntityClasses::registerClasses();
    // Registration is for the whole process, so the second store opened must not repeat it.
    if (!kvp::PersistentStoreCoordinator::isStoreTypeRegistered(CryptStore::StoreType))
      CryptStore::registerStoreType();
    coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
    QVariantMap options = KvCOpenDatabaseManager::standardStoreOptions();
    options.insert(CryptStore::PasswordOption, QString(""));
    // On failure the context stays null; callers must check the result before they use it.
    if (!coordinator->addPersistentStore(CryptStore::StoreType, QString(),
                                         QUrl::fromLocalFile(path), options))
      return false;
    context = std::make_unique<kvp::ManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    return true;
  }
  bool openCopy(const QString& source, const QString& copy) {
    QFile::remove(copy);
    return QFile::copy(source, copy) && open(copy);
  }
};

// The kinds the reference case fetches. makeKindsStore() creates no Reconcile or RecurringSplit
// objects, so these two cost one empty fetch each.
const char* const kKindsBenchEntities[] = {
    "AccountList",   "Account",       "HBCIProvider", "OnlineProviderRelation",
    "RecurringRule", "DayBalance",    "Entry",        "StockList",
    "Stock",         "StockEntry",    "StockBuy",     "BudgetList",
    "Budget",        "AnalysesList",  "Chart",        "Report",
    "Reconcile",     "RecurringSplit"};

// Day 0 is 1 January 2025 at noon UTC, so an offset of 7 gives 8 January.
QDateTime kindsBenchDay(int offset) {
  return QDateTime(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc()).addDays(offset);
}

// Fills a new store through one context and saves it once at the end. A file already at the path
// is used as it stands, so a change to the contents below needs a new folder or name.
bool makeKindsStore(const QString& path) {
  if (QFile::exists(path)) return true;
  KindsBenchStore store;
  if (!store.open(path)) return false;
  kvp::ManagedObjectContext* context = store.context.get();
  // Stamps each object it makes with day 0 as its last change, after the given values. That lies
  // before the last sync on day 10 set in BM_KindsMerge_Ours, so neither side looks changed since.
  const auto make = [&](const char* entity, const QVariantMap& values = {}) {
    kvp::ManagedObject* object = context->insertNewObjectForEntityForName(entity);
    for (auto it = values.begin(); it != values.end(); ++it)
      object->setPrimitiveValueForKey(it.value(), it.key());
    object->setPrimitiveValueForKey(kindsBenchDay(0), "sync_last_change_date");
    return object;
  };
  // Takes whole cents and shifts the decimal point by two places, so 10005 becomes exactly 100.05,
  // with no binary rounding.
  const auto money = [](int cents) {
    return QVariant::fromValue(kvp::Decimal(cents).multiplyingByPowerOf10(-2));
  };
  kvp::ManagedObject* user = context->insertNewObjectForEntityForName("User");
  user->setPrimitiveValueForKey("EUR", "main_currency");
  kvp::ManagedObject* accounts = make("AccountList", {{"currency", "EUR"}});
  kvp::ManagedObject* depot = make("StockList", {{"currency", "EUR"}});
  kvp::ManagedObject* budgets = make("BudgetList");
  kvp::ManagedObject* analyses = make("AnalysesList");
  user->setRelatedObject("mainAccountList", accounts);
  user->setRelatedObject("mainStockList", depot);
  user->setRelatedObject("mainBudgetList", budgets);
  user->setRelatedObject("mainAnalysesList", analyses);
  // A single provider is shared by all 200 relations, so its mapping is needed again for each
  // account.
  kvp::ManagedObject* provider =
      make("HBCIProvider", {{"user_id", "u"}, {"bank_id", "10020030"}, {"country_id", 280}});
  QList<kvp::ManagedObject*> accountList;
  for (int i = 0; i < 200; ++i) {
    kvp::ManagedObject* account = make("Account", {{"title", QStringLiteral("Account %1").arg(i)},
                                                   {"start_amount", money(10000 + i)}});
    account->setRelatedObject("list", accounts);
    kvp::ManagedObject* relation =
        make("OnlineProviderRelation", {{"auto_load_time_interval", 3600}});
    relation->setRelatedObject("account", account);
    relation->setRelatedObject("online_provider", provider);
    // The running total ties the days together: each day starts with the end balance of the one
    // before. Account 0 starts at 100.00, books -0.01, -0.02, -0.03 and -0.04 and ends at 99.90.
    kvp::Decimal total = kvp::Decimal(10000 + i).multiplyingByPowerOf10(-2);
    for (int d = 0; d < 4; ++d) {
      // The four days are a week apart: 1, 8, 15 and 22 January.
      kvp::ManagedObject* day = make("DayBalance", {{"date", kindsBenchDay(d * 7)}});
      day->setPrimitiveValueForKey(QVariant::fromValue(total), "start_balance");
      const kvp::Decimal amount = kvp::Decimal(-(i + d + 1)).multiplyingByPowerOf10(-2);
      kvp::ManagedObject* entry =
          make("Entry",
               {{"amount", QVariant::fromValue(amount)}, {"is_active", true}, {"title", "Entry"}});
      day->addRelatedObject("entries", entry);
      total = total.adding(amount);
      day->setPrimitiveValueForKey(QVariant::fromValue(total), "end_balance");
      account->addRelatedObject("day_balances", day);
    }
    // Must equal the last end balance. The merge recomputes balances in A, and a different result
    // would leave A changed and make the benchmark stop with an error.
    account->setPrimitiveValueForKey(QVariant::fromValue(total), "balance");
    accountList << account;
  }
  for (int i = 0; i < 300; ++i) {
    kvp::ManagedObject* rule = make("RecurringRule", {{"title", QStringLiteral("Rule %1").arg(i)},
                                                      {"start_date", kindsBenchDay(i)},
                                                      {"repeat_modus", 3},
                                                      {"repeat_factor", 1},
                                                      {"amount", money(-i * 100)}});
    // The 300 rules go round the 200 accounts: accounts 0 to 99 get two, the others one.
    rule->setRelatedObject("account", accountList.at(i % accountList.size()));
  }
  for (int s = 0; s < 50; ++s) {
    kvp::ManagedObject* stock =
        make("Stock", {{"name", QStringLiteral("Stock %1").arg(s)}, {"datasource", s % 2}});
    stock->setRelatedObject("list", depot);
    // 50 stocks with 250 prices make 12,500 objects, by far the largest kind in this store.
    // Closing prices climb from 10.00 to 12.49.
    for (int d = 0; d < 250; ++d) {
      kvp::ManagedObject* price =
          make("StockEntry", {{"date", kindsBenchDay(d)}, {"close_amount", money(1000 + d)}});
      price->setRelatedObject("stock", stock);
    }
    kvp::ManagedObject* buy =
        make("StockBuy", {{"date", kindsBenchDay(s)}, {"price", money(1000)}, {"quantity", 3.0}});
    buy->setRelatedObject("stock", stock);
  }
  for (int i = 0; i < 100; ++i) {
    kvp::ManagedObject* budget = make(
        "Budget", {{"name", QStringLiteral("Budget %1").arg(i)}, {"budget_amount", money(50000)}});
    budget->setRelatedObject("list", budgets);
    // Pairs account i with account i + 100, so budget 99 takes accounts 99 and 199. This relies on
    // at least 200 accounts.
    budget->setRelatedObjects("accounts", {accountList.at(i), accountList.at(i + 100)});
    for (const char* entity : {"Chart", "Report"}) {
      kvp::ManagedObject* object =
          make(entity, {{"name", QStringLiteral("%1 %2").arg(entity).arg(i)}});
      object->setRelatedObject("list", analyses);
      object->setRelatedObjects("accounts", {accountList.at(i)});
    }
  }
  return context->save();
}

// Reads a value of every object, so that the fetch has to deliver usable objects and not just a
// list. The summed lengths give the caller a result to keep alive. A failed fetch counts as an
// empty list.
qint64 fetchKinds(kvp::ManagedObjectContext* context) {
  qint64 touched = 0;
  for (const char* entity : kKindsBenchEntities) {
    kvp::FetchRequest request;
    request.setEntityName(entity);
    for (const kvp::ManagedObject* object :
         context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
      touched += object->stringValue("sync_unique_id").size();
  }
  return touched;
}

// B is a file copy of A, so both hold the same objects with the same identifiers. That makes the
// merge find a partner for everything and change nothing.
bool prepareKinds(QString* a, QString* b) {
  *a = kindsBenchPath("kinds-a.kvcryptdata");
  *b = kindsBenchPath("kinds-b.kvcryptdata");
  if (!makeKindsStore(*a)) return false;
  return QFile::exists(*b) || QFile::copy(*a, *b);
}

// Times opening both stores and the merge phases. A is opened from a fresh copy in each iteration
// because the merge works into it; B is opened in place.
void BM_KindsMerge_Ours(benchmark::State& state) {
  QString a, b;
  if (!prepareKinds(&a, &b)) return state.SkipWithError("prepare failed");
  for (auto _ : state) {
    state.PauseTiming();
    // QFile::copy() does not overwrite, so the copy of the last iteration has to go first.
    QFile::remove(kindsBenchPath("ka.kvcryptdata"));
    QFile::copy(a, kindsBenchPath("ka.kvcryptdata"));
    state.ResumeTiming();
    auto storeA = std::make_unique<KindsBenchStore>();
    auto storeB = std::make_unique<KindsBenchStore>();
    if (!storeA->open(kindsBenchPath("ka.kvcryptdata")) || !storeB->open(b))
      return state.SkipWithError("open failed");
    auto engine = KvCDatabaseMergeManager::create(QUrl::fromLocalFile(a), QUrl::fromLocalFile(b));
    // Day 10 is 11 January 2025, later than the change stamp of 1 January on the objects.
    engine->setLastSyncDateBetweenDatabases(kindsBenchDay(10));
    engine->adoptContextsForBenchmark(std::move(storeA->context), std::move(storeB->context),
                                      false);
    KvErrorPtr error;
    // Both tables are handed from phase to phase: providers goes through the merge of providers
    // and then that of the relations.
    KvCDatabaseMergeManager::ObjectMapTable providers, rules;
    auto rulesB =
        engine->allObjectsOfEntityNamedOfMocWithError("RecurringRule", engine->mocB(), &error);
    // The chain keeps the order of the phases and stops at the first failure. rulesB is tested
    // before it is dereferenced, and the comma expression lets the recomputation, which reports no
    // success, stand in the chain as true.
    const bool merged =
        engine->mergeOnlineProvidersWithError(providers, &error) &&
        engine->mergeAccountTreeWithError(&error) &&
        engine->mergeOnlineRelationsWithError(providers, &error) && rulesB &&
        engine->mapAndMergeRecurringsRulesFromBWithRuleMapTable(*rulesB, rules, &error) &&
        (engine->recomputeBalancesOfAccountsInA(), true) &&
        engine->updateLastCreationDatesOfRecurringRulesWithError(&error) &&
        engine->mergeReconcilePeriodsWithError(&error, 0.6f) &&
        engine->mergeStocksWithErrorMinProgressMaxProgress(&error, 0.7f, 0.8f) &&
        engine->mergeBudgetsChartsAndReportsWithErrorMinProgressMaxProgress(&error, 0.8f, 0.9f);
    if (!merged) return state.SkipWithError("merge failed");
    // Guards the measurement: a merge that misses accounts or changes A would be timing other work
    // than the unchanged case.
    if (engine->mappedAccounts.count() != 200 || engine->mocA()->hasChanges())
      return state.SkipWithError("an unchanged copy changed A");
    // Taking the engine down is not part of the merge, so it is left out of the time.
    state.PauseTiming();
    engine.reset();
    state.ResumeTiming();
  }
}

// Repeats the copying and opening of the merge case, so the two times differ by merging against
// one plain fetch of both stores.
void BM_KindsMerge_Fetch(benchmark::State& state) {
  QString a, b;
  if (!prepareKinds(&a, &b)) return state.SkipWithError("prepare failed");
  for (auto _ : state) {
    state.PauseTiming();
    QFile::remove(kindsBenchPath("ka.kvcryptdata"));
    QFile::copy(a, kindsBenchPath("ka.kvcryptdata"));
    state.ResumeTiming();
    KindsBenchStore storeA, storeB;
    if (!storeA.open(kindsBenchPath("ka.kvcryptdata")) || !storeB.open(b))
      return state.SkipWithError("open failed");
    benchmark::DoNotOptimize(fetchKinds(storeA.context.get()) + fetchKinds(storeB.context.get()));
  }
}

// Both names share the part before the slash, which sets the merge beside its reference work.
BENCHMARK(BM_KindsMerge_Ours)->Name("AccountsStocksAnalyses/Ours")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KindsMerge_Fetch)->Name("AccountsStocksAnalyses/Fetch")->Unit(benchmark::kMillisecond);

}  // namespace
