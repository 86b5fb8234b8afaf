#pragma once

#include "../categories/CategoryTestSupport.h"

#include "KvCImportAccountSettings.h"
#include "KvCImportCSVDataSource.h"
#include "KvCImportCSVGuiCtrlProtocol.h"
#include "KvCImportCSVManager.h"
#include "KvCImportEncodingObject.h"
#include "KvCImportQueue.h"
#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <deque>

namespace importtest {

using namespace categorytest;

// The import window as a script: it records what it is sent and answers with what the test
// set; `acceptOnShow` accepts from the event loop as soon as the sheet is shown.
class ScriptedWindow : public KvCImportCSVGuiCtrlProtocol {
 public:
  KvCImportCSVManager* manager = nullptr;
  std::optional<QList<qint64>> columns;
  QVariantMap settings;
  bool acceptOnShow = false;
  QStringList calls;
  QList<QVariantMap> progress;
  QVariantMap lastImportData, lastSettings, lastWarnings;
  QList<QVariantMap> settingsSeen;

  void removeCSVImportManager() override {
    calls << "remove";
    manager = nullptr;
  }
  void showCSVImportGuiSettings() override {
    calls << "show";
    if (acceptOnShow)
      QTimer::singleShot(0, [this] {
        if (manager) manager->acceptImportSettings();
      });
  }
  void dismissCSVImportGuiSettings() override { calls << "dismiss"; }
  void updateGUIWithImportData(const QVariantMap& data) override { lastImportData = data; }
  void updateGUIWithSettings(const QVariantMap& s) override {
    lastSettings = s;
    settingsSeen << s;
  }
  void updateGUIWithErrorAndWarnings(const QVariantMap& info) override { lastWarnings = info; }
  void showImportProgress() override { calls << "progress"; }
  void dismissImportProgress() override { calls << "done"; }
  void updateProgressWithInfo(const QVariantMap& info) override {
    progress << info;
    if (onProgress) onProgress(info);
  }
  // What a test does while the import reports its progress (the main thread, between batches).
  std::function<void(const QVariantMap&)> onProgress;
  std::optional<QList<qint64>> selectedItemsInColumns() override { return columns; }
  QVariantMap importSettings() override { return settings; }
};

inline QList<qint64> codes(std::initializer_list<qint64> list) { return QList<qint64>(list); }

// The ledger's services counting the usage statistics.
class StatsServices : public RecordingServices {
 public:
  QStringList stats;
  void incrementCounterForStatsKey(const QString& key) override { stats << key; }
};

// The category test factory with CSV importers made by `importerMaker` and QIF importers by
// `qifImporterMaker` (none when unset).
class ImportFactory : public CategoryFactory {
 public:
  using CategoryFactory::CategoryFactory;
  std::function<std::unique_ptr<KvCImportManagerInterface>(const QUrl&, kvp::ManagedObject*,
                                                           KvCOpenDatabaseManager*)>
      importerMaker;
  std::function<std::unique_ptr<KvCImportManagerInterface>(const QUrl&, KvCOpenDatabaseManager*)>
      qifImporterMaker;
  std::unique_ptr<KvCImportManagerInterface> newImportManager(
      int kind, const QUrl& file, kvp::ManagedObject* target,
      KvCOpenDatabaseManager* manager) override {
    if (kind == KvCImportQueue::QIF && qifImporterMaker) return qifImporterMaker(file, manager);
    if (kind != KvCImportQueue::CSV || !importerMaker) return nullptr;
    return importerMaker(file, target, manager);
  }
};

// A database with the ledger's and the category manager and CSV importers, one EUR account
// "Giro", and CSV files written into a temporary folder; today pinned.
class ImportFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    kvp::Bundle::setResourcesFolderForTesting(
        QDir(QStringLiteral(KV_RESOURCES_DIR)).absolutePath());
    KvHelper::setCurrentDateProviderForTesting([] { return day(2026, 6, 15, 10); });
    services = std::make_shared<StatsServices>();
    factory = std::make_shared<ImportFactory>(services);
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Import.kvdb"))),
        factory);
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    ASSERT_NE(tm, nullptr);
    cm = dynamic_cast<KvCCategoryManager*>(db->categoryManager());
    ASSERT_NE(cm, nullptr);
    for (KvCDCategory* category : cm->allCategories().value_or(QList<KvCDCategory*>()))
      context()->deleteObject(category);
    context()->processPendingChanges();
    account = accounts->addNewAccountToAccountList(nullptr);
    account->setCurrency(QStringLiteral("EUR"));
    account->setTitle(QStringLiteral("Giro"));
  }
  void TearDown() override {
    managers.clear();
    if (db) db->closeDatabase();
    db.reset();
    KvHelper::setCurrentDateProviderForTesting({});
  }
  kvp::ManagedObjectContext* context() const { return db->managedObjectContext(); }
  static QStringList names(const QList<KvCDCategory*>& categories) {
    QStringList result;
    for (const KvCDCategory* category : categories) result << category->name();
    return result;
  }

  // A window that outlives the controllers of the test.
  ScriptedWindow& newWindow() { return windows.emplace_back(); }
  QUrl writeFile(const QString& name, const QByteArray& bytes) {
    const QString path = QDir(dir.path()).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    return QUrl::fromLocalFile(path);
  }
  // A controller of `file` into the account, shown in `window` (not started).
  KvCImportCSVManager* newManager(const QUrl& file, ScriptedWindow* window,
                                  KvCDAccount* target = nullptr) {
    auto manager = std::make_unique<KvCImportCSVManager>(file, target ? target : account);
    manager->setOpenDatabaseManager(db.get());
    manager->setGuiCtrlProvider([window](KvCImportCSVManager* m) {
      window->manager = m;
      return window;
    });
    managers.push_back(std::move(manager));
    return managers.back().get();
  }
  // Drives the event loop until `condition` holds (bounded).
  static bool waitFor(const std::function<bool()>& condition) {
    return kvtest::waitUntil(condition, std::chrono::minutes(2));
  }
  // Starts, accepts with `settings` and waits for the end. False when it did not end.
  // `takenOut`: the rows the user unticks (the file's heading); `tickedAgain`: the rows the user
  // ticks (a first row the sheet proposed unticked as a heading).
  bool importFile(const QUrl& file, const QVariantMap& settings, ScriptedWindow* window,
                  const std::optional<QList<qint64>>& columns = std::nullopt,
                  const QList<qint64>& takenOut = {}, const QList<qint64>& tickedAgain = {}) {
    KvCImportCSVManager* manager = newManager(file, window);
    manager->importCSVFile();
    if (columns) {
      window->columns = columns;
      manager->columnDidChangeSelection();
    }
    if (!takenOut.isEmpty()) manager->rowsMarkedForImportAtIndexesChangedToState(takenOut, false);
    if (!tickedAgain.isEmpty())
      manager->rowsMarkedForImportAtIndexesChangedToState(tickedAgain, true);
    window->settings = settings;
    manager->acceptImportSettings();
    return waitFor([&] { return window->calls.contains("done"); });
  }
  QList<KvCDEntry*> entriesOf(KvCDAccount* target) const {
    QList<KvCDEntry*> result;
    for (KvCDEntry* e : all<KvCDEntry>(QStringLiteral("Entry")))
      if (KvCTransactionsManager::accountOf(e) == target && !e->isDeleted()) result.append(e);
    return result;
  }
  template <typename T>
  QList<T*> all(const QString& entity) const {
    kvp::FetchRequest request;
    request.setEntityName(entity);
    QList<T*> result;
    for (kvp::ManagedObject* object :
         context()->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
      if (T* typed = dynamic_cast<T*>(object)) result.append(typed);
    return result;
  }
  // The ledger recomputed for one account: empty when every day balance, the chain of day
  // balances and the account's balance hold.
  QString ledgerFaults(KvCDAccount* target) const {
    QStringList faults;
    QList<KvCDDayBalance*> days;
    for (KvCDDayBalance* d : all<KvCDDayBalance>(QStringLiteral("DayBalance")))
      if (d->account() == target && !d->isDeleted()) days.append(d);
    std::sort(days.begin(), days.end(), [](auto* a, auto* b) { return a->date() < b->date(); });
    for (KvCDEntry* e : entriesOf(target))
      if (!e->day_balance() || e->day_balance()->isDeleted()) faults << "entry outside a day";
    const QDateTime todayEnd = KvHelper::helper()->getLastDayTimeOfDay(KvHelper::actual_Kv_date());
    kvp::Decimal previous =
        target->start_amount().isNaN() ? kvp::Decimal::zero() : target->start_amount();
    kvp::Decimal balance = previous;
    for (qsizetype i = 0; i < days.size(); ++i) {
      KvCDDayBalance* d = days[i];
      if (i > 0 && days[i - 1]->date().date() == d->date().date()) faults << "a day twice";
      if (d->countOfEntries() == 0) faults << "an empty day";
      if (d->start_balance() != previous)
        faults << "start " + d->start_balance().toString() + " != " + previous.toString();
      kvp::Decimal end = previous;
      for (KvCDEntry* e : d->entries())
        if (e->is_active()) end = end + e->amount();
      if (d->end_balance() != end)
        faults << "end " + d->end_balance().toString() + " != " + end.toString();
      previous = end;
      if (d->date() <= todayEnd) balance = end;
    }
    if (target->computedBalance() != balance)
      faults << "balance " + target->computedBalance().toString() + " != " + balance.toString();
    return faults.join("; ");
  }
  static QVariantMap plainSettings(int numberFormat = 1, int dateFormat = 1) {
    return {{"AutoAssingCategory", false},  {"FormateWords", false}, {"RemoveSpaces", false},
            {"MarkImportedEntries", false}, {"InvertAmount", false}, {"NumberFormat", numberFormat},
            {"DateFormat", dateFormat}};
  }

  QTemporaryDir dir;
  std::shared_ptr<StatsServices> services;
  std::shared_ptr<ImportFactory> factory;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCCategoryManager* cm = nullptr;
  KvCDAccount* account = nullptr;
  std::deque<ScriptedWindow> windows;
  std::vector<std::unique_ptr<KvCImportCSVManager>> managers;
};

}  // namespace importtest
