// Re-planning the automatic synchronisation runs at the end of every job and import:
// `updateAutomaticOnlineAccountSyncing` over 1,000 connections, none due, beside a plain fetch
// of the same connections with the same predicate. Goal: at most twice the fetch.

#include "BenchHome.h"
#include "BenchRatioReporter.h"
#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvHelper.h"

#include "FetchRequest.h"
#include "ManagedObjectContext.h"
#include "Predicate.h"
#include "UndoManager.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace {

constexpr int kConnections = 1000;
// Serves as the current time for the whole run, as main installs it as the date provider. Whether
// a connection is due then depends on the data below and not on the day or the length of the run.
const QDateTime kNow(QDate(2026, 7, 5), QTime(10, 0), Qt::UTC);

// Has no OFX controller to offer; the connections set up here all go through one HBCI provider.
class BenchOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;

 protected:
  KavaroOFXController* ofxControllerForCommunicator() override { return nullptr; }
};

// Order matters for destruction: the online manager holds a plain pointer to the database and goes
// first, then the database, and last the folder with its file.
struct Connections {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  std::unique_ptr<BenchOnlineManager> online;
};

// Kept apart from connections() so that main can empty the slot at a moment of its choosing,
// without building the data when no benchmark asked for it.
std::unique_ptr<Connections>& connectionsSlot() {
  static std::unique_ptr<Connections> slot;
  return slot;
}

// Builds the database at the first call and hands the same one to both benchmarks, so they work on
// identical rows.
Connections& connections() {
  auto& slot = connectionsSlot();
  if (slot) return *slot;
  slot = std::make_unique<Connections>();
  Connections& c = *slot;
  c.db = std::make_unique<KvCOpenDatabaseManager>(
      QUrl::fromLocalFile(QDir(c.dir.path()).filePath("Online.kvdb")),
      std::make_shared<KvCLedgerEntityManagerFactory>());
  c.db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
  // Keeps the thousand inserts, and what the benchmarks do later, from piling up on the undo
  // stack.
  c.db->managedObjectContext()->undoManager()->disableUndoRegistration();
  c.online = std::make_unique<BenchOnlineManager>(c.db.get());
  auto* accounts = dynamic_cast<KvCAccountsManager*>(c.db->accountsManager());
  KvCDHBCIProvider* provider = c.online->addNewHBCIProvider();
  c.online->changeBankIdFor("10020030", provider);
  c.online->changeUserIdFor("user", provider);
  for (int i = 0; i < kConnections; ++i) {
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    account->setBank_id("10020030");
    account->setAccount_id(QString::number(100000 + i));
    KvErrorPtr error;
    c.online->createConnectionWithToDBAccountStartAutoSync(provider, account, false, &error);
    KvCDOnlineProviderRelation* relation = account->online_relation();
    relation->setAuto_load_time_interval(3600);
    // With i below 1000, the last tries lie 0 to 999 seconds before kNow, well inside the interval
    // of 3600, so no connection is due. The modulo would hold that for larger counts too, at 2,999
    // seconds at most.
    relation->setLast_import_try_date(kNow.addSecs(-(i % 3000)));
  }
  c.db->saveChanges(nullptr);
  // Lets background work from the save finish, so that it does not run into the first measurement.
  c.db->waitForCryptAndSyncThread();
  return c;
}

void BM_UpdateAutomaticOnlineAccountSyncing1000(benchmark::State& state) {
  Connections& c = connections();
  KvCOnlineAccountSyncManager* sync = c.online->onlineAccountSyncManager();
  for (auto _ : state) sync->updateAutomaticOnlineAccountSyncing();
  // Checked once after the loop: a timer must be set for a later run and no connection may wait
  // for a PIN. Otherwise the loop has timed the start of jobs and not the planning.
  if (!sync->autoJobsTimerInterval() || !sync->pinQueue().isEmpty())
    state.SkipWithError("a connection was due");
}
BENCHMARK(BM_UpdateAutomaticOnlineAccountSyncing1000)
    ->Name("Replan1000Connections/Ours")
    ->Unit(benchmark::kMicrosecond);

void BM_PlainFetch1000(benchmark::State& state) {
  Connections& c = connections();
  for (auto _ : state) {
    kvp::FetchRequest request;
    request.setEntityName("OnlineProviderRelation");
    // The setup gives all connections an interval of 3600, so the first condition already matches
    // the full thousand.
    request.setPredicate(
        kvp::Predicate::format("(auto_load_time_interval > 0) OR auto_load_time_interval == -2"));
    const auto found = c.db->managedObjectContext()->executeFetchRequest(request);
    benchmark::DoNotOptimize(found);
  }
}
// The part before the slash ties this to the measured side, and the part after it is the name main
// passes to runWithRatios.
BENCHMARK(BM_PlainFetch1000)
    ->Name("Replan1000Connections/PlainFetch")
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  // Declared first and so destroyed last, after the application object.
  kvbench::PrivateHome home;
  QCoreApplication app(argc, argv);
  // Must come before the benchmarks run, since the first of them builds connections whose dates
  // are set relative to kNow.
  KvHelper::setCurrentDateProviderForTesting([] { return kNow; });
  const int code = kvbench::runWithRatios(argc, argv, "PlainFetch");
  // Closes the database while the application object and the private home still exist. Left to the
  // static's own destructor, it would happen after main had returned and both were gone.
  connectionsSlot().reset();
  return code;
}
