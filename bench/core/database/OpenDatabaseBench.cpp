// Opening and closing a protected database of 100,000 entries, and one save after changing
// 1,000 of them (the encryption thread's key file and resource copies included), each beside
// the bare store doing the same work in the same run.

#include "BenchHome.h"
#include "BenchProtectedPackage.h"
#include "KvCOpenDatabaseManager.h"

#include "CryptStore.h"
#include "Decimal.h"
#include "FetchRequest.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"
#include "ManagedObjectModel.h"
#include "PersistentStoreCoordinator.h"

#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <memory>

namespace {

constexpr int entryCount = 100000;
constexpr int changedCount = 1000;
constexpr int resourceFiles = 20;
const QString password = QStringLiteral("bench password");

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

// Lies in the temporary folder and is the same on every call, so all benchmarks here share one
// package.
QUrl packageURL() { return QUrl::fromLocalFile(QDir(folder().path()).filePath("B1 - Bench.kvdb")); }

// Makes the package once: standard contents, 100,000 entries, a password, resource files.
bool preparePackage() {
  // The static also remembers a failure: if writing the package fails once, every benchmark of the
  // run is skipped and none tries again.
  static const bool prepared =
      kvbench::writeProtectedPackage(packageURL(), entryCount, password, [](auto& db) {
        const QString images = db.databaseAccountImagesURL().toLocalFile();
        QDir().mkpath(images);
        for (int i = 0; i < resourceFiles; ++i) {
          QFile file(QDir(images).filePath(QStringLiteral("%1.png").arg(i)));
          // A false answer from this callback reports that the resource files could not be
          // written.
          if (!file.open(QIODevice::WriteOnly)) return false;
          // Each file is 20,000 bytes of one letter, from "a" for 0.png to "t" for 19.png. Only
          // the size matters; they are not real images.
          file.write(QByteArray(20000, char('a' + i % 26)));
        }
        return true;
      });
  return prepared;
}

// The manager is created, opened and closed within each iteration, so all three are in the time.
void BM_OpenAndCloseDatabaseWith100000Entries(benchmark::State& state) {
  if (!preparePackage()) return state.SkipWithError("prepare failed");
  for (auto _ : state) {
    KvCOpenDatabaseManager db(packageURL());
    if (!db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, nullptr))
      return state.SkipWithError("open failed");
    db.closeDatabaseWithSaveingWithCloudSync(false, false);
  }
}
BENCHMARK(BM_OpenAndCloseDatabaseWith100000Entries)->Unit(benchmark::kMillisecond);

// The bare store: coordinator, context, the user record.
void BM_BareStoreOpenWith100000Entries(benchmark::State& state) {
  if (!preparePackage()) return state.SkipWithError("prepare failed");
  // Loaded before the loop, so the bare figure does not include reading the model.
  const auto model = kvp::ManagedObjectModel::fromFile(
      KvCOpenDatabaseManager::urlForModelNamed(KvCOpenDatabaseManager::currentModelName()));
  for (auto _ : state) {
    auto coordinator = std::make_shared<kvp::PersistentStoreCoordinator>(model);
    // Starts from the same standard options the manager offers and adds only the password.
    QVariantMap options = KvCOpenDatabaseManager::standardStoreOptions();
    options.insert(CryptStore::PasswordOption, password);
    if (!coordinator->addPersistentStore(
            CryptStore::StoreType, QString(),
            KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(packageURL()), options))
      return state.SkipWithError("open failed");
    kvp::ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    kvp::FetchRequest request;
    request.setEntityName(QStringLiteral("User"));
    // Fetching the user record makes the bare side read data as well, not just attach the file.
    benchmark::DoNotOptimize(context.executeFetchRequest(request));
  }
}
BENCHMARK(BM_BareStoreOpenWith100000Entries)->Unit(benchmark::kMillisecond);

// Without a sort order it isn't fixed which 1,000 entries come back. A failed fetch gives an empty
// list. The objects belong to the context, so they may be used only while the database is open.
QList<kvp::ManagedObject*> someEntries(kvp::ManagedObjectContext* context) {
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  request.setFetchLimit(changedCount);
  return context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>());
}

void BM_SaveAfterChanging1000EntriesWithEncryption(benchmark::State& state) {
  if (!preparePackage()) return state.SkipWithError("prepare failed");
  KvCOpenDatabaseManager db(packageURL());
  if (!db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, nullptr))
    return state.SkipWithError("open failed");
  const QList<kvp::ManagedObject*> entries = someEntries(db.managedObjectContext());
  const QString images = db.databaseAccountImagesURL().toLocalFile();
  // Numbers the titles, so each round sets a text that differs from the one before and the save
  // has 1,000 changed objects to write.
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (kvp::ManagedObject* entry : entries)
      entry->setValueForKey(QStringLiteral("changed %1").arg(round), "title");
    // Registered again in every round, before the save, because the registration is for the update
    // that follows that save.
    for (int i = 0; i < resourceFiles; ++i)
      db.registerFileForUpdateAfterSaveNeedsToBeEncryptedAgainPasswordKey(
          QDir(images).filePath(QStringLiteral("%1.png").arg(i)), true,
          QStringLiteral("AccountImages"));
    if (!db.saveChanges(nullptr)) return state.SkipWithError("save failed");
    // Waits for the background work inside the timed loop. Otherwise it would be missing from this
    // round's time and would run into the next one.
    db.waitForCryptAndSyncThread();
  }
  db.closeDatabaseWithSaveingWithCloudSync(false, false);
}
BENCHMARK(BM_SaveAfterChanging1000EntriesWithEncryption)->Unit(benchmark::kMillisecond);

// Opens the same package through the manager but saves its context directly, with no files
// registered and no wait for the thread. The gap to the benchmark above is what the manager's save
// adds.
void BM_BareContextSaveAfterChanging1000Entries(benchmark::State& state) {
  if (!preparePackage()) return state.SkipWithError("prepare failed");
  KvCOpenDatabaseManager db(packageURL());
  if (!db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, nullptr))
    return state.SkipWithError("open failed");
  kvp::ManagedObjectContext* context = db.managedObjectContext();
  const QList<kvp::ManagedObject*> entries = someEntries(context);
  int round = 0;
  for (auto _ : state) {
    ++round;
    for (kvp::ManagedObject* entry : entries)
      entry->setValueForKey(QStringLiteral("bare %1").arg(round), "title");
    if (!context->save()) return state.SkipWithError("save failed");
  }
  db.closeDatabaseWithSaveingWithCloudSync(false, false);
}
BENCHMARK(BM_BareContextSaveAfterChanging1000Entries)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Never touch the user's own settings: a private home for the run.
  kvbench::PrivateHome home;
  QCoreApplication app(argc, argv);
  // Takes the library's own options out of the arguments; it must run before the benchmarks do.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
