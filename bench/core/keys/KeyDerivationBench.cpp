// The slow key derivations against what an open of a protected database costs: the open of a
// database of 10,000 entries (its store and key file) beside one derivation of each kind in the
// same run, with the derivations each makes; and how many passwords per second a guesser tests
// through a key file and through a store written now (one derivation each).

#include "BenchHome.h"
#include "BenchProtectedPackage.h"
#include "BenchRatioReporter.h"
#include "KvCOpenDatabaseManager.h"

#include "CryptStoreConnection.h"
#include "CryptStoreKey.h"
#include "Decimal.h"
#include "KeyedArchiver.h"
#include "KvCFileEncryptDecrypt.h"
#include "KvKeyDerivation.h"
#include "KvKeyDerivationCost.h"
#include "ManagedObject.h"
#include "ManagedObjectContext.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

constexpr int entryCount = 10000;
const QString password = QStringLiteral("bench password");

QTemporaryDir& folder() {
  static QTemporaryDir dir;
  return dir;
}

QUrl packageURL() { return QUrl::fromLocalFile(QDir(folder().path()).filePath("K1 - Keys.kvdb")); }

QString storePath() {
  return KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(packageURL()).toLocalFile();
}

QByteArray fileStart(const QString& path, qint64 length) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.read(length) : QByteArray();
}

// Makes the package once: standard contents, 10,000 entries, a password (so a key file).
bool preparePackage() {
  static const bool prepared = kvbench::writeProtectedPackage(packageURL(), entryCount, password);
  return prepared;
}

void reportDerivations(benchmark::State& state, quint64 before) {
  state.counters["derivations"] =
      benchmark::Counter(double(KvKeyDerivation::count() - before) / double(state.iterations()));
}

// The open as a user meets it, up to the database's window, then its close (nothing to save).
void BM_OpenProtected10000(benchmark::State& state) {
  if (!preparePackage()) return state.SkipWithError("prepare failed");
  const quint64 before = KvKeyDerivation::count();
  for (auto _ : state) {
    KvCOpenDatabaseManager db(packageURL());
    if (!db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, nullptr))
      return state.SkipWithError("open failed");
    db.closeDatabaseWithSaveingWithCloudSync(false, false);
  }
  reportDerivations(state, before);
}
BENCHMARK(BM_OpenProtected10000)->Name("OpenProtected10000/Ours")->Unit(benchmark::kMillisecond);

// The floor: one store derivation and one key-file derivation, as an open needs them.
void BM_OneDerivationOfEachKind(benchmark::State& state) {
  if (!preparePackage()) return state.SkipWithError("prepare failed");
  const QByteArray storeSalt = fileStart(storePath(), CryptStoreKey::kSaltLength);
  const QByteArray keyFileSalt =
      fileStart(KvCOpenDatabaseManager::keyFileURLForDatabaseURL(packageURL()).toLocalFile(), 25)
          .mid(9);
  const quint64 before = KvKeyDerivation::count();
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        CryptStoreKey(password).rawKeyFor(storeSalt, KvKeyDerivationCost::storeRounds()));
    benchmark::DoNotOptimize(KvCFileEncryptDecrypt::SaltedKey::derive(
        password, keyFileSalt, KvKeyDerivationCost::keyFileRounds()));
  }
  reportDerivations(state, before);
}
BENCHMARK(BM_OneDerivationOfEachKind)
    ->Name("OpenProtected10000/Derivations")
    ->Unit(benchmark::kMillisecond);

// A guesser with a key file written now: one derivation and one decryption per password.
void BM_GuessesThroughANewKeyFile(benchmark::State& state) {
  const QByteArray keyFile = KvCFileEncryptDecrypt().encryptSaltedDataWithPasswordError(
      kvp::KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"Others", "x"}}), password);
  int guess = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(KvCFileEncryptDecrypt().decryptSaltedDataWithPasswordError(
        keyFile, QStringLiteral("guess %1").arg(++guess)));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuessesThroughANewKeyFile)->Unit(benchmark::kMillisecond);

// A guesser with a store written now: one derivation of the file's count and the first page
// decrypted per password.
void BM_GuessesThroughANewStore(benchmark::State& state) {
  const QString path = QDir(folder().path()).filePath("guessed.db");
  {
    CryptStoreConnection made;
    if (!made.open(path, password) ||
        !made.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS T (x);")))
      return state.SkipWithError("store not made");
  }
  const QByteArray salt = fileStart(path, CryptStoreKey::kSaltLength);
  int guess = 0;
  for (auto _ : state) {
    const QByteArray raw = CryptStoreKey(QStringLiteral("guess %1").arg(++guess))
                               .rawKeyFor(salt, KvKeyDerivationCost::storeRounds());
    sqlite3* database = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_key(database, raw.constData(), int(raw.size()));
    benchmark::DoNotOptimize(
        sqlite3_exec(database, "SELECT count(*) FROM sqlite_master;", nullptr, nullptr, nullptr));
    sqlite3_close(database);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GuessesThroughANewStore)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Never touch the user's own settings: a private home for the run.
  kvbench::PrivateHome home;
  QCoreApplication app(argc, argv);
  return kvbench::runWithRatios(argc, argv, "Derivations");
}
