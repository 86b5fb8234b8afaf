/*
 * Opens a real database in a temporary folder with the budget manager wired to an analyser factory
 * that the tests can watch and block. The fixture builds the services and the analysers first,
 * hands them to the manager factory and then opens the database; changes to accounts reach the
 * budget manager through the services. Tests request work on the main thread, drive the event loop
 * with settle until the queue is idle, and then read the budgets or the recorded calls. Closing or
 * reopening invalidates all managers and objects fetched before.
 */
#pragma once

#include "../transactions/LedgerTestSupport.h"

#include "KvCAnalyserProtocol.h"
#include "KvCBudgetManager.h"
#include "KvCBudgetsGuiProtocol.h"
#include "KvCDBudget.h"
#include "KvCDBudgetList.h"
#include "KvCDCategory.h"
#include "KvCLeastAnalyserFactory.h"

#include "Bundle.h"
#include "UndoManager.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>

#include <condition_variable>
#include <mutex>

namespace kvp {
// googletest finds this through the namespace of Decimal, so it has to stay in kvp; failed
// comparisons then show the number as text.
inline void PrintTo(const Decimal& value, std::ostream* os) {
  *os << value.toString().toStdString();
}
}  // namespace kvp

namespace budgettest {

using namespace ledgertest;

// The least analysers, recording which budget each computation was for, and able to hold the
// computation of one budget until the test lets it go.
class RecordingAnalysers : public KvCAnalyserFactory {
 public:
  // Notes the name, waits if that budget is held, and then lets the real factory do the work. The
  // mutex is not locked during that work, so the test can ask or change the recorded state
  // meanwhile.
  std::unique_ptr<KvCAnalyserProtocol> newAnalyserForAnalyserObjectUserObject(
      Kind kind, KvCDAnalyserObject* object, KvAnalyserUserObjectProtocol* user,
      const Environment& environment) override {
    const QString name = object ? object->name() : QString();
    {
      std::unique_lock<std::mutex> lock(mutex);
      computed << name;
      if (name == holdName) {
        holding = true;
        changed.notify_all();
        // Waiting gives up the mutex, which lets isHolding and release get in. An object without a
        // name matches an empty holdName but passes at once, since the condition is already true.
        changed.wait(lock, [this] { return !holdName.size() || released; });
        holding = false;
      }
    }
    std::unique_ptr<KvCAnalyserProtocol> analyser =
        least.newAnalyserForAnalyserObjectUserObject(kind, object, user, environment);
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Counted only after the real factory has returned, whereas the name was noted at the start.
      // A held computation is therefore in computedNames but not yet in finishedAnalyses.
      ++finished;
      changed.notify_all();
    }
    return analyser;
  }
  // Blocks the calling (main) thread without serving its events until `count` analyses have
  // been computed in all, at most `bound`; whether they were.
  bool waitForFinishedAnalyses(int count, std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(mutex);
    // Returns whether the count was reached, also when the time runs out. The count covers all
    // analyses since this object was created, not since the call.
    return changed.wait_for(lock, bound, [&] { return finished >= count; });
  }
  int finishedAnalyses() {
    std::lock_guard<std::mutex> lock(mutex);
    return finished;
  }
  // Only one name can be held at a time. Call it before requesting the update, since a computation
  // that has already passed the check is not stopped.
  void hold(const QString& name) {
    std::lock_guard<std::mutex> lock(mutex);
    holdName = name;
    released = false;
  }
  // Does no harm when nothing is held, so TearDown can call it unconditionally.
  void release() {
    std::lock_guard<std::mutex> lock(mutex);
    released = true;
    holdName.clear();
    changed.notify_all();
  }
  bool isHolding() {
    std::lock_guard<std::mutex> lock(mutex);
    return holding;
  }
  QStringList computedNames() {
    std::lock_guard<std::mutex> lock(mutex);
    return computed;
  }
  // Empties the names only; the finished count goes on, so waitForFinishedAnalyses still needs the
  // overall total.
  void clear() {
    std::lock_guard<std::mutex> lock(mutex);
    computed.clear();
  }

 private:
  KvCLeastAnalyserFactory least;
  // Guards all the fields below, which the worker and the test both touch.
  std::mutex mutex;
  std::condition_variable changed;
  QString holdName;
  bool released = false;
  bool holding = false;
  int finished = 0;
  QStringList computed;
};

// Keeps the ledger's managers and replaces only the budget manager, to pass in the recording
// analysers.
class BudgetFactory : public KvCLedgerEntityManagerFactory {
 public:
  BudgetFactory(std::shared_ptr<KvCLedgerServicesInterface> services,
                std::shared_ptr<KvCAnalyserFactory> analysers)
      : KvCLedgerEntityManagerFactory(std::move(services)), m_analysers(std::move(analysers)) {}
  std::unique_ptr<KvCBudgetManagerInterface> newBudgetManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<KvCBudgetManager>(manager, m_analysers);
  }

 private:
  std::shared_ptr<KvCAnalyserFactory> m_analysers;
};

// Services whose budget hooks reach the database's budget manager, as the application's do.
class BudgetServices : public RecordingServices {
 public:
  // Not owned; the fixture sets it on opening and clears it on closing.
  KvCOpenDatabaseManager* db = nullptr;
  // Null while no database is set or its context is not available; the hooks below then only count
  // the call.
  KvCBudgetManager* manager() const {
    return db && db->isManagedObjectContextAvailable()
               ? dynamic_cast<KvCBudgetManager*>(db->budgetManager())
               : nullptr;
  }
  void updateBudgetsWithRelationsToAccounts(const QList<KvCDAccount*>& accounts) override {
    ++budgetUpdates;
    if (KvCBudgetManager* m = manager()) m->updateBudgetsWithRelationsToAccounts(accounts);
  }
  void updateBudgetsWithTagsAndRelationsToAccounts(const QList<KvCDAccount*>& accounts) override {
    ++budgetUpdates;
    if (KvCBudgetManager* m = manager()) m->updateBudgetsWithTagsAndRelationsToAccounts(accounts);
  }
};

// Writes each call as a short text in order of arrival, such as M:nil for budget M with a null key
// path.
class RecordingBudgetGui : public KvCBudgetsGuiProtocol {
 public:
  QStringList calls;
  void budgetListsUpdated() override { calls << "lists"; }
  void updateBudgetKeyPath(KvCDBudget* budget, const QString& keyPath) override {
    calls << budget->name() + ":" + (keyPath.isNull() ? QStringLiteral("nil") : keyPath);
  }
  void updateBudgetListKeyPath(KvCDBudgetList*, const QString& keyPath) override {
    calls << "folder:" + keyPath;
  }
  void budgetManagerWillDeallocate(KvCBudgetManager*) override { calls << "dealloc"; }
};

// A database opened headless with the ledger's managers and the budget manager; today pinned to
// 15 June 2026.
class BudgetFixture : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    kvp::Bundle::setResourcesFolderForTesting(
        QDir(QStringLiteral(KV_RESOURCES_DIR)).absolutePath());
    KvHelper::setCurrentDateProviderForTesting([this] { return now; });
    services = std::make_shared<BudgetServices>();
    // 10 USD count as 5 EUR.
    services->currentRates[{QStringLiteral("USD"), QStringLiteral("EUR")}] = dec("0.5");
    analysers = std::make_shared<RecordingAnalysers>();
    open();
  }
  void TearDown() override {
    // A test that failed during a hold leaves a worker blocked, so it is let go before the
    // database closes. The pointer is still null if SetUp stopped at its first check.
    if (analysers) analysers->release();
    close();
    // The provider captures this fixture and must not outlive it.
    KvHelper::setCurrentDateProviderForTesting({});
  }
  QUrl url() const {
    return QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Budgets.kvdb")));
  }
  // The managers the database is opened with; GUI fixtures add categories and contacts.
  virtual std::shared_ptr<KvCEntityManagerFactory> newFactory() {
    return std::make_shared<BudgetFactory>(services, analysers);
  }
  void open() {
    db = std::make_unique<KvCOpenDatabaseManager>(url(), newFactory());
    // Set before the database opens, so that budget hooks called during opening can already find
    // it.
    services->db = db.get();
    bool wrong = true;
    ASSERT_TRUE(db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, &wrong));
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    ASSERT_NE(accounts, nullptr);
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    bm = dynamic_cast<KvCBudgetManager*>(db->budgetManager());
    ASSERT_NE(bm, nullptr);
    bm->addBudgetGuiController(&gui);
    context()->undoManager()->setGroupsByEvent(false);
  }
  // Can be called repeatedly; without an open database it does nothing. The GUI is unregistered
  // while the manager still exists, and the manager pointers are cleared because their objects go
  // with the database.
  void close() {
    if (!db) return;
    if (bm) bm->removeBudgetGuiController(&gui);
    db->closeDatabase();
    db.reset();
    services->db = nullptr;
    bm = nullptr;
    tm = nullptr;
    accounts = nullptr;
  }
  void save() {
    KvErrorPtr error;
    ASSERT_TRUE(db->saveChanges(&error)) << (error ? error->description().toStdString() : "");
    // Waits for the background thread so that its work is done before a caller closes or reopens
    // the store.
    db->waitForCryptAndSyncThread();
  }
  void reopen() {
    save();
    close();
    open();
  }
  kvp::ManagedObjectContext* context() const { return db->managedObjectContext(); }
  // Drives the event loop until no budget is queued or computing (bounded).
  bool settle(int boundMs = 30000) {
    kvtest::waitUntil([&] { return !bm->isComputing(); }, std::chrono::milliseconds(boundMs));
    // The state is asked again after the wait, so false means that the bound ran out with work
    // left; tests should assert the result.
    return !bm->isComputing();
  }
  template <typename Condition>
  bool driveUntil(Condition condition, int boundMs = 30000) {
    kvtest::waitUntil([&] { return condition(); }, std::chrono::milliseconds(boundMs));
    return condition();
  }
  KvCDAccount* newAccount(const QString& title, const QString& currency) {
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle(title);
    account->setCurrency(currency);
    return account;
  }
  // The setters act on the budget directly, not through the manager's change methods, so
  // updateBudget has to request the computation. Active accounts are included from the start.
  KvCDBudget* newBudget(const QString& name, qint64 type, const char* amount = "100") {
    KvCDBudget* budget = bm->addNewBudgetToBudgetList(nullptr);
    budget->setName(name);
    budget->setBudget_type(type);
    budget->setBudget_amount(dec(amount));
    budget->setCurrency(QStringLiteral("EUR"));
    budget->setIs_auto_active_accounts(true);
    bm->updateBudget(budget);
    return budget;
  }
  template <typename T>
  QList<T*> all(const QString& entity) const {
    kvp::FetchRequest request;
    request.setEntityName(entity);
    QList<T*> result;
    // A failed fetch gives an empty list, and objects of another class are dropped. Deleted
    // objects are not filtered out here; callers check for them.
    for (kvp::ManagedObject* object :
         context()->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
      if (T* typed = dynamic_cast<T*>(object)) result.append(typed);
    return result;
  }
  KvCDAccount* accountTitled(const QString& title) const {
    for (KvCDAccount* account : all<KvCDAccount>(QStringLiteral("Account")))
      if (account->title() == title) return account;
    return nullptr;
  }
  KvCDBudget* budgetNamed(const QString& name) const {
    for (KvCDBudget* budget : all<KvCDBudget>(QStringLiteral("Budget")))
      if (budget->name() == name) return budget;
    return nullptr;
  }

  QDateTime now = day(2026, 6, 15, 10);
  QString password;  // empty: a plain store file
  // Declared before the database, so it is destroyed after it and the folder outlasts the open
  // store.
  QTemporaryDir dir;
  std::shared_ptr<BudgetServices> services;
  std::shared_ptr<RecordingAnalysers> analysers;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  KvCBudgetManager* bm = nullptr;
  RecordingBudgetGui gui;
};

}  // namespace budgettest
