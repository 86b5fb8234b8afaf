// Deleting an account of 100,000 entries over 1,100 days beside deleting the same objects
// through the context; the thumbnail of a 4000 × 3000 JPEG beside a scaled decode alone; one
// clean-up pass over 10,000 attachment files beside listing them and one prepared SQL look-up
// per file. Each "<case>/Ours" is reported as a ratio to "<case>/Baseline".

#include "BenchHome.h"
#include "BenchRatioReporter.h"

#include "KvCAccountsManager.h"
#include "KvCDAccount.h"
#include "KvCDDayBalance.h"
#include "KvCDEntry.h"
#include "KvCDMediaObject.h"
#include "KvCLedgerEntityManagerFactory.h"
#include "KvCMediaObjectsManager.h"
#include "KvCOpenDatabaseManager.h"
#include "KvCTransactionsManager.h"
#include "KvHelper.h"

#include "ManagedObjectContext.h"
#include "UndoManager.h"

#include <sqlite3.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>

#include <memory>

namespace {

// Noon in UTC keeps the day clear of midnight. bigAccount() counts its 1,100 days from here, so
// the last one, offset 1,099, is 4 July 2026, the day before the date main() pins.
const QDateTime firstDay(QDate(2023, 7, 1), QTime(12, 0), Qt::UTC);

// Files casts the media manager to KvCMediaObjectsManager to reach its clean-up calls, so the
// factory has to make exactly that class.
class MediaFactory : public KvCLedgerEntityManagerFactory {
 public:
  std::unique_ptr<KvCMediaObjectsManagerInterface> newMediaObjectsManager(
      KvCTransactionsManager* transactions) override {
    return std::make_unique<KvCMediaObjectsManager>(transactions);
  }
};

// The folder is declared before the manager and so is removed after it. accounts and tm are
// borrowed from db and must not be used once it is closed.
struct Database {
  QTemporaryDir dir;
  std::unique_ptr<KvCOpenDatabaseManager> db;
  KvCAccountsManager* accounts = nullptr;
  KvCTransactionsManager* tm = nullptr;
  Database() {
    db = std::make_unique<KvCOpenDatabaseManager>(
        QUrl::fromLocalFile(QDir(dir.path()).filePath("B3 - Media.kvdb")),
        std::make_shared<MediaFactory>());
    db->openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr);
    accounts = dynamic_cast<KvCAccountsManager*>(db->accountsManager());
    tm = dynamic_cast<KvCTransactionsManager*>(accounts->transactionsManager());
    // With undo registration off, neither filling the account nor deleting it records undo steps,
    // so both deletion cases measure the deletion alone.
    db->managedObjectContext()->undoManager()->disableUndoRegistration();
  }
  ~Database() { db->closeDatabase(); }
  // Saves the new account and waits for the background thread before returning, so that no
  // leftover work of the filling runs into the timed part.
  KvCDAccount* bigAccount() {
    KvCDAccount* account = accounts->addNewAccountToAccountList(nullptr);
    tm->beginBatchImport();
    // The day offset is i * 1100 / 100000 in whole numbers: entries 0 to 90 fall on day 0, entry
    // 91 on day 1 and entry 99,999 on day 1,099. Amounts run from -488 to 488.
    for (int i = 0; i < 100000; ++i)
      tm->addNewTransactionWithDateAmountToAccount(
          KvHelper::helper()->addOneDayRecurrences(firstDay, quint64(i * 1100 / 100000)),
          kvp::Decimal(i % 977 - 488), account);
    tm->endBatchImport();
    db->saveChanges(nullptr);
    db->waitForCryptAndSyncThread();
    return account;
  }
};

void BM_AccountDeletion_Ours(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Database d;
    KvCDAccount* account = d.bigAccount();
    state.ResumeTiming();
    d.accounts->deleteAccountError(account, nullptr);
    // Works off the pending changes while the timer still runs, as the baseline does, so deferred
    // work counts in both.
    d.db->managedObjectContext()->processPendingChanges();
  }
}
// The count is fixed because the untimed filling is repeated for each iteration; a count chosen
// from the timed part alone could make the run very long.
BENCHMARK(BM_AccountDeletion_Ours)
    ->Name("AccountDeletion/Ours")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Deletes by hand from the leaves up: the entries of a day, the day, then the account.
void BM_AccountDeletion_Context(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Database d;
    KvCDAccount* account = d.bigAccount();
    kvp::ManagedObjectContext* context = d.db->managedObjectContext();
    state.ResumeTiming();
    for (KvCDDayBalance* day : account->day_balances()) {
      for (KvCDEntry* entry : day->entries()) context->deleteObject(entry);
      context->deleteObject(day);
    }
    context->deleteObject(account);
    context->processPendingChanges();
  }
}
BENCHMARK(BM_AccountDeletion_Context)
    ->Name("AccountDeletion/Baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The picture is drawn at the first call and reused, so both thumbnail cases read the same file.
QString bigJpeg() {
  static QTemporaryDir dir;
  const QString path = QDir(dir.path()).filePath("big.jpg");
  if (!QFile::exists(path)) {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    // Forty stripes of 100 pixels fill the width of 4,000; the hues step by 9 degrees, from 0 to
    // 351.
    for (int i = 0; i < 40; ++i)
      painter.fillRect(QRect(i * 100, 0, 100, 3000), QColor::fromHsv((i * 9) % 360, 200, 220));
    // The painter must let go of the image before it is saved.
    painter.end();
    image.save(path, "JPEG", 85);
  }
  return path;
}

void BM_Thumbnail_Ours(benchmark::State& state) {
  const QString path = bigJpeg();
  for (auto _ : state)
    benchmark::DoNotOptimize(KvCMediaObjectsManager::createThumbnailFromImageFileAtPath(path));
}
BENCHMARK(BM_Thumbnail_Ours)->Name("Thumbnail4000x3000/Ours")->Unit(benchmark::kMillisecond);

void BM_Thumbnail_Decode(benchmark::State& state) {
  const QString path = bigJpeg();
  for (auto _ : state) {
    // A reader is used up by reading its one image, so each pass needs a new one. The size has to
    // be set before read(); 128 × 96 keeps the 4:3 shape of the picture.
    QImageReader reader(path);
    reader.setScaledSize(QSize(128, 96));
    benchmark::DoNotOptimize(reader.read());
  }
}
BENCHMARK(BM_Thumbnail_Decode)->Name("Thumbnail4000x3000/Baseline")->Unit(benchmark::kMillisecond);

// media is borrowed from the database in d and is valid as long as d is open.
struct Files {
  Database d;
  KvCMediaObjectsManager* media = nullptr;
  QStringList names;
  Files() {
    media = dynamic_cast<KvCMediaObjectsManager*>(d.tm->mediaObjectsManager());
    const QString folder = media->mediaObjectsFolder();
    kvp::ManagedObjectContext* context = d.db->managedObjectContext();
    for (int i = 0; i < 10000; ++i) {
      const QString name = QStringLiteral("%1.jpg").arg(
          QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
      // Opening for writing creates an empty file, and the temporary QFile closes it at the end of
      // the statement. The content does not matter, as the clean-up is measured by names.
      QFile(QDir(folder).filePath(name)).open(QIODevice::WriteOnly);
      names << name;
      // Every file is referenced, so each pass tests all of them and deletes none.
      context->insertNewObject<KvCDMediaObject>(QStringLiteral("MediaObject"))->setFile_name(name);
    }
    d.db->saveChanges(nullptr);
    d.db->waitForCryptAndSyncThread();
  }
};

// Made at the first case; its database is closed (with a save) while the application object
// goes, not among the static objects after the program's threads have dropped their buffers.
Files& files() {
  static std::unique_ptr<Files> shared;
  if (!shared) {
    shared = std::make_unique<Files>();
    qAddPostRoutine([] { shared.reset(); });
  }
  return *shared;
}

// One iteration is one whole pass. The collector works in slices and returns true when the pass is
// done; clearing its cache first makes each iteration start anew.
void BM_CleanUp_Ours(benchmark::State& state) {
  Files& f = files();
  int slices = 0;
  qint64 longest = 0;
  for (auto _ : state) {
    f.media->clearMediaFilesGarbageCollectorCache();
    for (bool done = false; !done;) {
      QElapsedTimer slice;
      slice.start();
      done = f.media->runMediaFilesGarbageCollector();
      longest = std::max(longest, slice.elapsed());
      ++slices;
    }
  }
  // slices is the average per pass, while longest_ms is the longest single slice of all passes, in
  // whole milliseconds.
  state.counters["slices"] = double(slices) / double(state.iterations());
  state.counters["longest_ms"] = double(longest);
}
BENCHMARK(BM_CleanUp_Ours)->Name("CleanUp10000/Ours")->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CleanUp_Sql(benchmark::State& state) {
  Files& f = files();
  static QTemporaryDir dir;
  sqlite3* db = nullptr;
  sqlite3_open(QDir(dir.path()).filePath("plain.sqlite").toUtf8().constData(), &db);
  // One transaction around the 10,000 inserts spares a commit per row; this set-up is outside the
  // timed loop.
  sqlite3_exec(db, "CREATE TABLE media(file_name TEXT); BEGIN;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO media VALUES(?)", -1, &insert, nullptr);
  for (const QString& name : f.names) {
    const QByteArray utf8 = name.toUtf8();
    sqlite3_bind_text(insert, 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    sqlite3_step(insert);
    // A statement that has been stepped must be reset before new values can be bound to it.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
  sqlite3_stmt* query = nullptr;
  // The leading wildcard rules out an index search, so a look-up reads rows until the first match:
  // the 500th name costs 500 rows.
  sqlite3_prepare_v2(db, "SELECT 1 FROM media WHERE file_name LIKE '%' || ? || '%' LIMIT 1", -1,
                     &query, nullptr);
  const QString folder = f.media->mediaObjectsFolder();
  for (auto _ : state) {
    int found = 0;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
      // The key is the name up to its first dot, so "AB-12.jpg" is looked up as "AB-12".
      const QByteArray key = name.section('.', 0, 0).toUtf8();
      sqlite3_bind_text(query, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
      found += sqlite3_step(query) == SQLITE_ROW ? 1 : 0;
      sqlite3_reset(query);
    }
    benchmark::DoNotOptimize(found);
  }
  // The statement has to be finalized first, since SQLite does not close a connection that still
  // has one.
  sqlite3_finalize(query);
  sqlite3_close(db);
}
BENCHMARK(BM_CleanUp_Sql)
    ->Name("CleanUp10000/Baseline")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  kvbench::PrivateHome home;
  QCoreApplication app(argc, argv);
  // A fixed current date makes runs on different days comparable: all entries of bigAccount() stay
  // in the past.
  KvHelper::setCurrentDateProviderForTesting(
      [] { return QDateTime(QDate(2026, 7, 5), QTime(10, 0), Qt::UTC); });
  return kvbench::runWithRatios(argc, argv, "Baseline");
}
