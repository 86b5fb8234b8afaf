// Synchronising 5,000 bookings into an empty account ("OnlineImport/Ours": from the start of
// the account sync to the end of its import, import tick 0, batches of 5) beside its two parts
// measured alone in the same run: the statement download of the same answers through the FinTS
// front controller ("OnlineImport/Download") and the ledger's batch import of the same 5,000
// entries with their titles ("OnlineImport/Ledger"). The goal is Ours at most twice the sum of
// the two; "OnlineImportTick100/Ours" is the same sync with the 100 ms tick, for the record.
// Each measured sync gets a new database. Run from the source root, optimised.
#include "../../../tests/hbci/jobs/JobsTestBank.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDEntry.h"
#include "KvCDHBCIProvider.h"
#include "KvCDOnlineProviderRelation.h"
#include "KvCDateFormatter.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCOnlineAccountSyncDelegateProtocol.h"
#include "KvCOnlineAccountSyncManager.h"
#include "KvCOnlineManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "KavaroHBCIController.h"
#include "KvHBCICacheTanParameterSource.h"
#include "KvHBCIFileCacheDataController.h"
#include "KvHBCIFormats.h"
#include "KvHBCIJobStandardAccountSync.h"
#include "KvHBCIJobsControllerBackend.h"
#include "KvHBCIOnlineAccountSettings.h"
#include "KvHBCISecurityProfile.h"
#include "KvMT940Parser.h"
#include "KvMT940Transaction.h"

#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <benchmark/benchmark.h>

#include <QtCore/QDir>
#include <QtCore/QJsonArray>

#include <chrono>

namespace {

constexpr int kImportBookings = 5000;
// Must equal the days and end date given to the statement maker in ImportBank, as must the seed 64
// and the size. Only then does the balance read from the maker's list belong to the statement the
// bank serves.
const QJsonArray kHistory{"--days", "400", "--end", "20260701"};

class ImportBenchOnlineManager : public KvCOnlineManager {
 public:
  using KvCOnlineManager::KvCOnlineManager;

 protected:
  KavaroOFXController* ofxControllerForCommunicator() override { return nullptr; }
};

// The database gets its online manager from its factory, so this is the place to slip in the one
// without an OFX controller.
class ImportBenchFactory : public KvCLedgerEntityManagerFactory {
 public:
  ImportBenchFactory() : KvCLedgerEntityManagerFactory(nullptr) {}
  std::unique_ptr<KvCOnlineManagerInterface> newOnlineManager(
      KvCOpenDatabaseManager* manager) override {
    return std::make_unique<ImportBenchOnlineManager>(manager);
  }
};

// Records the outcome for runSync, which runs the event loop until finished rises and then looks
// at failed.
class ImportBenchTarget : public KvCOnlineAccountSyncDelegateProtocol {
 public:
  void importStartsFor(KvCDAccount*) override {}
  void importFinishedFor(KvCDAccount*) override { ++finished; }
  void progressUpdateForAccount(float, KvCDAccount*) override {}
  void importError(const KvErrorPtr&) override { failed = true; }
  int finished = 0;
  bool failed = false;
};

// One database with one empty account connected to the test bank.
struct ImportDatabase {
  // Declared before the database and so removed after it, when its file is closed.
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  // This and the two pointers below are borrowed from the database and end with it. runSync
  // therefore reads the account before it drops the ImportDatabase.
  KvCOnlineManager* online = nullptr;
  KvCDAccount* account = nullptr;
  KvCTransactionsManager* transactions = nullptr;

  // `cache` is the folder of the bank's parameter data (none: the database's own).
  ImportDatabase(int port, const QString& cache) {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath("Import.kvdb")),
        std::make_shared<ImportBenchFactory>());
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
    // Bookings of the import would otherwise be registered for undo and add to the measured time.
    db->managedObjectContext()->undoManager()->disableUndoRegistration();
    auto* accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    transactions = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    online = dynamic_cast<KvCOnlineManager*>(db->onlineManager());
    account = accounts->addNewAccountToAccountList(nullptr);
    account->setTitle("Giro");
    account->setCurrency("EUR");
    account->setBank_id("12030000");
    account->setAccount_id("1234567");
    // Port 0 gives just the database and its empty account, which is all the ledger benchmark
    // needs. The account already has its bank and account number, so both uses start from the same
    // one.
    if (port <= 0 || !online) return;
    // Ties this database's key to a cache folder before a connection is made. With the shared
    // folder, the sync finds the parameter data that ImportBank's first download left there.
    KavaroHBCIController::defaultHBCIController().registerContextKeyWithSavePath(
        db->contextKey(), cache.isEmpty() ? dir.filePath("cache") : cache);
    // Bank, user, country, version and address repeat those of ImportBank::settings(), so the sync
    // and the plain download talk to the same test bank in the same way. Change them together.
    KvCDHBCIProvider* provider = online->addNewHBCIProvider();
    online->changeBankIdFor("12030000", provider);
    online->changeUserIdFor("user1", provider);
    online->changeServerURLFor(QStringLiteral("https://localhost:%1/fints").arg(port), provider);
    provider->setCountry_id(280);
    provider->setVersion(300);
    KvErrorPtr error;
    online->createConnectionWithToDBAccountStartAutoSync(provider, account, false, &error);
  }
  // The key is withdrawn first, then background work is waited for, and only then is the database
  // closed, so that no save is still running on it.
  ~ImportDatabase() {
    if (!db) return;
    KavaroHBCIController::defaultHBCIController().unregisterContextKey(db->contextKey());
    db->waitForCryptAndSyncThread();
    db->closeDatabase();
  }
};

// The test bank, the HBCI setup and the last downloaded statement, shared by all four benchmarks.
// If a step of the constructor fails, it returns early with ready still false, and the benchmarks
// skip with an error.
struct ImportBank {
  std::unique_ptr<JobsTestBank> bank;
  QTemporaryDir folder;
  std::shared_ptr<KvHBCIJobsControllerBackend> backend;
  JobsRecorder recorder;
  KvMT940Parser::TransactionList statement;  // of the download, for the ledger's side
  bool ready = false;

  ImportBank() {
    QProcess maker;
    maker.start("/usr/bin/python3",
                {"tests/hbci/formats/make_mt940_statements.py", folder.filePath("s.mt940"),
                 "--transactions", QString::number(kImportBookings), "--seed", "64", "--days",
                 "400", "--end", "20260701", "--json", folder.filePath("list.json")});
    // Waits up to two minutes for the script; a start that fails ends here as well.
    if (!maker.waitForFinished(120000)) return;
    QFile list(folder.filePath("list.json"));
    if (!list.open(QIODevice::ReadOnly)) return;
    const QJsonObject expected = QJsonDocument::fromJson(list.readAll()).object();
    // The bank builds its statement from the same size, seed and history as the script run above.
    // Only the balance is taken from that run's list, so the bank's reported balance fits its
    // bookings.
    bank = std::make_unique<JobsTestBank>(QJsonObject{{"balance", expected.value("balance")},
                                                      {"mt940_size", kImportBookings},
                                                      {"mt940_seed", 64},
                                                      {"mt940_args", kHistory},
                                                      {"page_bytes", 64 * 1024}});
    if (bank->port <= 0) return;
    KavaroHBCIController& facade = KavaroHBCIController::defaultHBCIController();
    // Formats, TAN source and backend are in place before download() starts the first job through
    // the shared controller.
    KvHBCIFormats::install();
    KvHBCICacheTanParameterSource::installShared();
    backend = std::make_shared<KvHBCIJobsControllerBackend>(
        bank->trusting(),
        std::make_shared<KvHBCIFileCacheDataController>(std::chrono::milliseconds(20)));
    facade.installBackend(backend);
    // The key is the one settings() uses, and the folder is the one runSync hands to its
    // databases.
    facade.registerContextKeyWithSavePath("bench-import", folder.filePath("cache"));
    // Parameter data and the system ID are fetched once, before any timing.
    ready = download() > kImportBookings;
  }
  // Built anew for each job. The port is known only once the bank is running, so this may be
  // called only after the bank has been made.
  std::shared_ptr<KvHBCIOnlineAccountSettings> settings() const {
    auto s = std::make_shared<KvHBCIOnlineAccountSettings>(QStringLiteral("bench-import"));
    s->country = "280";
    s->bank_id = "12030000";
    s->user_id = "user1";
    s->customer_id = "user1";
    s->account_id = "1234567";
    s->server_url = QStringLiteral("https://localhost:%1/fints").arg(bank->port);
    s->pin = kvp::SecureBuffer(u"Pa:5?");
    s->hbci_version = 300;
    return s;
  }
  // Runs one account sync job to its end and returns the number of transactions, or -1 if the job
  // does not start, takes over ten minutes, reports an error or brings no list. The recorder
  // serves both as result target and as TAN delegate, and keeps results by job id, so rounds don't
  // mix.
  qsizetype download() {
    KvHBCIErrorPtr error;
    const quint64 id = KavaroHBCIController::defaultHBCIController()
                           .startJobWithAccountSettingsResultTargetTanDelegateError(
                               std::make_shared<KvHBCIJobStandardAccountSync>(), settings(),
                               &recorder, &recorder, &error);
    // An id of 0 means that no job was started, so waiting for its end is pointless.
    if (id == 0 || !jobsRunUntil([&] { return recorder.ended(id); }, 600000)) return -1;
    const auto it = recorder.results.find(id);
    if (recorder.errors.count(id) || it == recorder.results.end() || !it->second) return -1;
    const auto list =
        it->second->valueForKey<KvMT940Parser::TransactionList>(QStringLiteral("transactions"));
    if (!list) return -1;
    // Replaced by each successful download. The first one, in the constructor, already fills it,
    // so the ledger benchmark has its rows even when it runs alone.
    statement = *list;
    return list->size();
  }
};

// Set up at the first call, which the benchmarks make before their loops, so it counts for none of
// them.
ImportBank& importBank() {
  static ImportBank bank;
  return bank;
}

// Times one full sync per round, from its start to the notice that the import has finished. The
// tick goes to the sync manager and is the only difference between the two benchmarks that call
// this.
void runSync(benchmark::State& state, int tick) {
  ImportBank& bank = importBank();
  if (!bank.ready) return state.SkipWithError("the test bank's sync failed");
  for (auto _ : state) {
    state.PauseTiming();
    // The parameter data the download fetched once: both sides run the same dialogs.
    auto database =
        std::make_unique<ImportDatabase>(bank.bank->port, bank.folder.filePath("cache"));
    // Declared before the sync manager, so it outlives it on the early returns too, when both are
    // destroyed at the end of the scope.
    ImportBenchTarget target;
    // A manager of its own, not the one the online manager holds, because the tick is set at
    // construction.
    auto sync = std::make_shared<KvCOnlineAccountSyncManager>(
        database->db.get(), database->online, database->online->hbciCommunicator(),
        database->online->ofxCommunicator(), tick);
    state.ResumeTiming();
    KvErrorPtr error;
    sync->startAccountSyncForTargetPinErrorSpecialMinDate(database->account, &target, "Pa:5?",
                                                          &error, std::nullopt);
    // Runs the event loop for up to 15 minutes. A finish alone is not enough, since an import may
    // also have reported an error.
    if (!jobsRunUntil([&] { return target.finished > 0; }, 900000) || target.failed)
      return state.SkipWithError("the sync failed");
    state.PauseTiming();
    // Day balances stand in for bookings: the account starts without any, so none at the end means
    // that nothing was booked. They must be counted before the database goes.
    const qsizetype entries = database->account->day_balances().size();
    // The sync manager works on plain pointers into the database, so it has to go first.
    sync.reset();
    database.reset();
    state.ResumeTiming();
    if (entries == 0) return state.SkipWithError("nothing was imported");
  }
}

void BM_OnlineImportOurs(benchmark::State& state) { runSync(state, 0); }
void BM_OnlineImportTick100(benchmark::State& state) { runSync(state, 100); }

void BM_OnlineImportDownload(benchmark::State& state) {
  ImportBank& bank = importBank();
  if (!bank.ready) return state.SkipWithError("the test bank's sync failed");
  // Success takes more than 5,000 transactions, the same test the constructor applies; a failed
  // job returns -1 and fails it too.
  for (auto _ : state)
    if (bank.download() <= kImportBookings) return state.SkipWithError("wrong download");
}

void BM_OnlineImportLedger(benchmark::State& state) {
  ImportBank& bank = importBank();
  if (!bank.ready) return state.SkipWithError("the test bank's sync failed");
  // The same dates, amounts and titles the import makes, read before timing.
  KvCDateFormatter dates;
  dates.setLocale("de_DE");
  dates.setDateFormat("yyMMdd");
  // Holds finished values, so that parsing dates and cleaning titles is not charged to the ledger.
  struct Row {
    QDateTime date;
    kvp::Decimal amount;
    QString title;
  };
  QList<Row> rows;
  // Uses the statement of the latest download. A transaction without an amount gets a default
  // Decimal, and one without usage texts an empty title, so no row is dropped and the count stays
  // that of the download.
  for (const auto& t : bank.statement)
    rows.append(
        {dates.dateFromString(KvMT940Transaction::completeBookingDateFromMT940Transaction(*t)),
         t->amount().value_or(kvp::Decimal()),
         KvHelper::helper()->killUselessSpaces(
             t->usage_texts().value_or(QStringList()).join('\n'))});
  for (auto _ : state) {
    state.PauseTiming();
    // Without a port there is no provider and no connection, only the empty account. A new one per
    // round keeps earlier bookings from adding to the work.
    auto database = std::make_unique<ImportDatabase>(0, QString());
    state.ResumeTiming();
    KvCTransactionsManager* tm = database->transactions;
    tm->beginBatchImport();
    for (const Row& row : rows) {
      KvCDEntry* entry =
          tm->addNewTransactionWithDateAmountToAccount(row.date, row.amount, database->account);
      tm->setTitleForTransaction(row.title, entry);
    }
    // Belongs to the measured time, so work the batch puts off to its end is counted.
    tm->endBatchImport();
    state.PauseTiming();
    database.reset();
    state.ResumeTiming();
  }
}

}  // namespace

// Real time is used in all four, because much of a download or sync is spent waiting for the
// bank's process, which CPU time of this thread would leave out. The shared part of the name
// before the slash groups the two parts with Ours.
BENCHMARK(BM_OnlineImportDownload)
    ->Name("OnlineImport/Download")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_OnlineImportLedger)
    ->Name("OnlineImport/Ledger")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_OnlineImportOurs)
    ->Name("OnlineImport/Ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
// A single round is enough for a figure that is only recorded, and it has a prefix of its own,
// apart from the three above.
BENCHMARK(BM_OnlineImportTick100)
    ->Name("OnlineImportTick100/Ours")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
