// The engine's own rules: refusals at the start, the winner rule, the pruning of delete logs,
// the copy of B's delete logs, and the coded question against hostile archives.

#include "MergeTestSupport.h"

#include "KvCDatabasePackageLock.h"

#include "FetchRequest.h"
#include "KeyedArchiver.h"
#include "Predicate.h"

#include <optional>

using namespace mergetest;

namespace {

// A delegate that records the end reports and answers every question with nothing.
class RecordingDelegate : public KvDatabaseMergeDelegateProtocol {
 public:
  // One entry per end report, in order of arrival. Tests compare the size or the whole list, so a
  // second report of the same end would show as well as a wrong one.
  QStringList ends;
  QString failure;  // the description of the failure
  // A failure is stored as "failed:" plus the error's title, and its description is kept apart in
  // failure. A null error gives just "failed:" and leaves failure as it was.
  void mergeFailedWithErrorForMergeManager(const KvErrorPtr& error, Engine*) override {
    ends << "failed:" + (error ? error->title() : QString());
    if (error) failure = error->error_description();
  }
  void mergeCanceledforMergeManager(Engine*) override { ends << "cancelled"; }
  void mergeFinishedSucessfullyWithMergedStoreFileURLForMergeManager(const QUrl& url,
                                                                     Engine*) override {
    ends << "finished";
    // The finished merge hands its result over as a file. Deleting it here keeps a successful run
    // from leaving a store behind, which the tests look for afterwards.
    QFile::remove(url.toLocalFile());
  }
  // The answer is given from inside the callback itself, so the engine must accept
  // databasePasswordAnswer before its question call has returned. The key file question below
  // works the same way.
  void passwordForDatabaseNameForMergeManager(const QString&, Engine* manager) override {
    manager->databasePasswordAnswer(QString());
  }
  void localURLOfKeyFileForDatabaseURLForMergeManager(const QUrl&, Engine* manager) override {
    manager->fileURLAnswer(QUrl());
  }
  void saveFinalLocalKeyFileAtURLForDatabaseURLForMergeManager(const QUrl& file, const QUrl&,
                                                               Engine*) override {
    QFile::remove(file.toLocalFile());
  }
};

TEST_F(LocalMergeTest, StartRefusalsNameTheReasonAndStartNoThread) {
  const QUrl a = makeDatabase("RA");
  const QUrl b = makeDatabase("RB");
  // Two different ways to have no database: missing is a path with nothing behind it, while empty
  // exists as a package folder but holds no store file. They lead to different descriptions below.
  const QUrl missing = QUrl::fromLocalFile(kvtest::temporaryHome() + "/nothing.kvdb");
  const QUrl empty = QUrl::fromLocalFile(kvtest::temporaryHome() + "/empty.kvdb");
  QDir().mkpath(empty.toLocalFile());
  RecordingDelegate delegate;
  // One refusal per row. openA opens A through the database manager before the start, and
  // description is the exact text the error must carry. Where a row leaves out the delegate, both
  // URLs are good, so only the delegate can be the reason.
  struct Case {
    const char* name;
    QUrl a, b;
    bool withDelegate;
    bool openA;
    QString description;
  } cases[] = {
      {"no A", QUrl(), b, true, false, "Missing URL for database A"},
      {"no B", a, QUrl(), true, false, "Missing URL for database B"},
      {"no delegate", a, b, false, false, "Missing merge delegate"},
      {"A missing", missing, b, true, false, "Database A not found at URL: " + missing.toString()},
      {"B missing", a, missing, true, false, "Database B not found at URL: " + missing.toString()},
      {"A without store", empty, b, true, false,
       "Database A Store file not found at URL: " + empty.toString()},
      {"B without store", a, empty, true, false,
       "Database B Store file not found at URL: " + empty.toString()},
      {"A open", a, b, true, true,
       kvp::tr("_DB_MERGE_DATABASE_XY_IS_OPEN", "KvCDatabaseMerge").arg("RA")},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    if (row.openA) {
      ASSERT_TRUE(manager->openDatabaseAtURL(a));
    }
    // A fresh engine for each row, because a manager runs one merge only and state from an earlier
    // refusal must not influence the next one.
    auto engine = KvCDatabaseMergeManager::create(row.a, row.b);
    if (row.withDelegate) engine->setMergeDelegate(&delegate);
    KvErrorPtr error;
    // A refusal is reported synchronously, by the return value and the error parameter. The
    // delegate hears nothing of it, which the check after the loop confirms for all rows at once,
    // since they share one delegate.
    EXPECT_FALSE(engine->startMergeWithError(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->title(), kvp::tr("_DB_MERGE_START_FAILED", "KvCDatabaseMerge"));
    EXPECT_EQ(error->error_description(), row.description);
    EXPECT_FALSE(engine->isMergeInProgress());
    if (row.openA) {
      manager->closeDatabaseAtURL(a);
    }
  }
  // Every window shown by a refused start is closed again.
  EXPECT_GT(gui.mergeGui->shown, 0);
  // The counts are polled instead of compared once, so a window that closes only after
  // startMergeWithError has returned still counts as closed.
  EXPECT_TRUE(kvtest::waitUntil([&] { return gui.mergeGui->closed == gui.mergeGui->shown; }));
  EXPECT_TRUE(delegate.ends.isEmpty());
}

TEST_F(LocalMergeTest, EveryEndReportsExactlyOnceAndACancelledMergeLeavesNoStore) {
  const QUrl a = makeDatabase("EA");
  const QUrl b = makeDatabase("EB");
  // Both digests are taken before the first run and compared after the second, so neither the
  // finished nor the cancelled merge may change a byte of its sources.
  const QByteArray digestA = packageDigest(a.toLocalFile());
  const QByteArray digestB = packageDigest(b.toLocalFile());
  for (const bool cancel : {false, true}) {
    RecordingDelegate delegate;
    auto engine = KvCDatabaseMergeManager::create(a, b);
    engine->setSyncLogsPauseMilliseconds(0);
    engine->setMergeDelegate(&delegate);
    // The weak pointer is the test's signal for the end of the merge. Once the test drops its own
    // reference, only the running merge keeps the engine alive, so expiry means that it is done.
    // The delegate is declared before the engine and read only after this wait, because the engine
    // calls it until then.
    std::weak_ptr<KvCDatabaseMergeManager> weak = engine;
    ASSERT_TRUE(engine->startMergeWithError(nullptr));
    // Settings of a running merge stay as they were at the start.
    engine->setLastSyncDateBetweenDatabases(QDateTime::currentDateTimeUtc());
    engine->setIgnoreMergeOfResourceFilesFromDatabase_A_To_B(true);
    // Neither setting was touched before the start, so an invalid date and false are the values
    // the merge began with. Seeing them here proves that the two setters above had no effect.
    EXPECT_FALSE(engine->lastSyncDateBetweenDatabases().isValid());
    EXPECT_FALSE(engine->ignoreMergeOfResourceFilesFromDatabase_A_To_B());
    EXPECT_FALSE(engine->startMergeWithError(nullptr));  // one merge per manager
    if (cancel) engine->cancelMerge();
    engine.reset();  // the running merge keeps itself alive
    ASSERT_TRUE(kvtest::waitUntil([&] { return weak.expired(); }, std::chrono::seconds(60)));
    ASSERT_EQ(delegate.ends.size(), 1);
    EXPECT_EQ(delegate.ends.first(), cancel ? "cancelled" : "finished");
    EXPECT_TRUE(mergeFolderHoldsNoStore());
  }
  EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
  EXPECT_EQ(packageDigest(b.toLocalFile()), digestB);
}

// A's store is copied under A's lock: a program that opened A after the merge was asked for
// (the database manager's look found nobody) makes the merge fail with its name before anything
// is copied; A's lock is free again after a merge, which leaves A as it was.
TEST_F(LocalMergeTest, TheCopyOfAHoldsItsLockAndFailsWhileAnotherProgramHoldsIt) {
  const QUrl a = makeDatabase("LA");
  const QUrl b = makeDatabase("LB");
  const QString lockFile = QDir(a.toLocalFile()).filePath(KvCDatabasePackageLock::kLockFileName);
  // The held row has to come first: the free row then starts from the lock file which that holder
  // left behind and removes it.
  for (const bool held : {true, false}) {
    SCOPED_TRACE(held ? "held by another program" : "free");
    // Optional, so that the other program exists only in the held row and can be ended at a chosen
    // point by reset().
    std::optional<dbtest::OtherProgramHoldingPackage> other;
    if (held) {
      other.emplace(lockFile);
      // Without this check a holder that failed to take the lock would let the merge succeed, and
      // the failure expected below would be blamed on the engine.
      ASSERT_TRUE(other->holds());
    } else {
      QFile::remove(lockFile);  // what the killed holder left
    }
    // Taken after the old lock file is gone, so that its removal cannot count as a change that the
    // merge made to A.
    const QByteArray digestA = packageDigest(a.toLocalFile());
    RecordingDelegate delegate;
    auto engine = KvCDatabaseMergeManager::create(a, b);
    engine->setSyncLogsPauseMilliseconds(0);
    engine->setMergeDelegate(&delegate);
    std::weak_ptr<KvCDatabaseMergeManager> weak = engine;
    // The start succeeds in both rows, even while the lock is held. The lock is met only later,
    // when A is copied, so the failure arrives through the delegate and not as a refused start.
    ASSERT_TRUE(engine->startMergeWithError(nullptr));
    engine.reset();
    ASSERT_TRUE(kvtest::waitUntil([&] { return weak.expired(); }, std::chrono::seconds(60)));
    ASSERT_EQ(delegate.ends.size(), 1);
    if (held) {
      EXPECT_EQ(delegate.ends.first(),
                "failed:" + kvp::tr("_DB_MERGE_ERROR_TITLE", "KvCDatabaseMerge"));
      // The title is the general one for merge errors, so the holder can be recognised only from
      // the description: it must contain the program, its process ID and the host.
      for (const QString& part :
           {dbtest::OtherProgramHoldingPackage::program(), QString::number(other->processID()),
            dbtest::OtherProgramHoldingPackage::host()})
        EXPECT_TRUE(delegate.failure.contains(part)) << delegate.failure.toStdString();
      other.reset();
    } else {
      EXPECT_EQ(delegate.ends.first(), "finished");
      EXPECT_FALSE(KvCDatabasePackageLock::holderOfPackage(a.toLocalFile()));
    }
    EXPECT_TRUE(mergeFolderHoldsNoStore());
    if (!held) EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
  }
}

// B's store emptied, cut to half its size or by its last page: the merge fails with an error naming
// B before A is copied; nothing is asked, no store is left, A stays byte for byte.
TEST_F(LocalMergeTest, ASourceThatCannotBeReadWholeFailsBeforeAnythingIsMerged) {
  // Answers with the row's password and counts the questions. The count shows how far the engine
  // got with B before it gave up.
  struct PasswordDelegate : RecordingDelegate {
    QString password;
    int asked = 0;
    void passwordForDatabaseNameForMergeManager(const QString&, Engine* manager) override {
      ++asked;
      manager->databasePasswordAnswer(password);
    }
  };
  const QUrl a = makeDatabase("WA");
  const QByteArray digestA = packageDigest(a.toLocalFile());
  const struct Row {
    const char* name;
    QString password;
    enum { Empty, Half, LastPage } cut;
  } cases[] = {
      {"empty", {}, Row::Empty},
      {"half", {}, Row::Half},
      {"last page", {}, Row::LastPage},
      {"empty, encrypted", "pw", Row::Empty},
      {"half, encrypted", "pw", Row::Half},
      {"last page, encrypted", "pw", Row::LastPage},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const QUrl b = makeDatabase(QStringLiteral("WB %1").arg(row.name), row.password);
    // Enough rows that half of the file lacks some of them.
    ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(b, row.password));
    kvp::ManagedObjectContext* context =
        manager->openDatabaseManagerForURL(b)->managedObjectContext();
    // The rows are saved and the background thread is waited for before the database is closed.
    // Otherwise a late write could change the store after it has been cut and undo the damage.
    for (int i = 0; i < 300; ++i)
      context->insertNewObjectForEntityForName("Contact")->setValueForKey(
          QStringLiteral("Person number %1 with a longer name").arg(i), "first_name");
    ASSERT_TRUE(manager->openDatabaseManagerForURL(b)->saveChanges(nullptr));
    manager->openDatabaseManagerForURL(b)->waitForCryptAndSyncThread();
    manager->closeDatabaseAtURL(b);
    const QString store =
        KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(b).toLocalFile();
    const qint64 size = QFileInfo(store).size();
    // More than eight pages of 4096 bytes, so the three cuts stay clearly different. With a size
    // of 40960, Empty leaves 0 bytes, Half 20480 and LastPage 36864.
    ASSERT_GT(size, 8 * 4096);
    ASSERT_TRUE(QFile::resize(store, row.cut == Row::Empty  ? 0
                                     : row.cut == Row::Half ? size / 2
                                                            : size - 4096));

    PasswordDelegate delegate;
    delegate.password = row.password;
    auto engine = KvCDatabaseMergeManager::create(a, b);
    engine->setSyncLogsPauseMilliseconds(0);
    engine->setMergeDelegate(&delegate);
    std::weak_ptr<KvCDatabaseMergeManager> weak = engine;
    ASSERT_TRUE(engine->startMergeWithError(nullptr));
    engine.reset();
    ASSERT_TRUE(kvtest::waitUntil([&] { return weak.expired(); }, std::chrono::seconds(60)));
    // Comparing the whole list demands a single end report with this very title. A wrong password
    // or a general merge error would not match.
    EXPECT_EQ(delegate.ends,
              QStringList{"failed:" + kvp::tr("_DB_MERGE_DATABASE_DAMAGED", "KvCDatabaseMerge")});
    // An empty file is not taken for one with another password.
    EXPECT_EQ(delegate.asked, row.cut == Row::Empty || row.password.isEmpty() ? 0 : 1);
    EXPECT_TRUE(mergeFolderHoldsNoStore());
    EXPECT_EQ(packageDigest(a.toLocalFile()), digestA);
    manager->deleteDatabaseAtURL(b);
  }
}

TEST(MergeWinnerRule, DatesDecideOnlyBetweenDatabasesOfOneFamilySynchronisedBefore) {
  using W = KvCDatabaseMergeManager::Winner;
  // The merge time is a fixed value passed to the rule, so the rows with dates in the future do
  // not depend on the clock of the machine.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc());
  const QDateTime last = now.addDays(-10);
  const qint64 limit = KvCDatabaseMergeManager::kWinnerMaxDistanceSeconds;
  // A winner needs a valid last synchronisation, one family, two valid dates not later than the
  // merge time, and a distance below the limit. The limit itself is excluded: limit - 1 seconds
  // gives B, limit gives None. The last two rows pin its size: 319 days and 60 seconds still gives
  // B, exactly 320 days gives None. Equal dates go to A, and a date equal to the merge time is
  // still accepted.
  struct Case {
    const char* name;
    QDateTime a, b, last;
    bool different;
    W winner;
  } cases[] = {
      {"only B changed since", last.addDays(-1), last.addSecs(60), last, false, W::B},
      {"only A changed since", last.addSecs(60), last.addDays(-1), last, false, W::A},
      {"equal dates", last.addDays(-2), last.addDays(-2), last, false, W::A},
      {"both changed since", last.addSecs(1), last.addSecs(2), last, false, W::None},
      {"never synchronised", last.addDays(-1), last.addSecs(60), QDateTime(), false, W::None},
      {"different families", last.addDays(-1), last.addSecs(60), last, true, W::None},
      {"A missing", QDateTime(), last.addSecs(60), last, false, W::None},
      {"A in the future", now.addSecs(1), last.addDays(-1), last, false, W::None},
      {"B in the future", last.addDays(-1), now.addSecs(1), last, false, W::None},
      {"A at the merge time", now, last.addDays(-1), now.addSecs(-1), false, W::A},
      {"one second under the distance", last.addSecs(60 - limit + 1), last.addSecs(60), last, false,
       W::B},
      {"exactly the distance", last.addSecs(60 - limit), last.addSecs(60), last, false, W::None},
      {"319 days", last.addDays(-319), last.addSecs(60), last, false, W::B},
      {"320 days", last.addSecs(60).addDays(-320), last.addSecs(60), last, false, W::None},
  };
  for (const Case& row : cases)
    EXPECT_EQ(
        KvCDatabaseMergeManager::winnerForSyncDates(row.a, row.b, row.last, now, row.different),
        row.winner)
        << row.name;
}

// ---- Delete logs.

class DeleteLogTest : public LocalMergeTest {
 protected:
  // The base class must be set up first, since it provides the manager. The context belongs to the
  // opened database, so it can be used only while that database stays open; the tests below never
  // close it themselves.
  void SetUp() override {
    LocalMergeTest::SetUp();
    url = makeDatabase("Logs");
    ASSERT_TRUE(manager->openDatabaseAtURL(url));
    context = manager->openDatabaseManagerForURL(url)->managedObjectContext();
  }
  // Gives the next row an empty table. A failed fetch counts as an empty list, so nothing would be
  // deleted then; the total checked by the caller would reveal it.
  void clearLogs() {
    kvp::FetchRequest request;
    request.setEntityName("SyncDeleteLog");
    for (kvp::ManagedObject* log :
         context->executeFetchRequest(request).value_or(QList<kvp::ManagedObject*>()))
      context->deleteObject(log);
    ASSERT_TRUE(context->save());
  }
  // Log i is dated i seconds before the given date, so index 0 is the newest and higher indexes
  // are older. Its ID is the prefix and the index, such as "category-19". An empty kind or an
  // invalid date is stored as null. Nothing is saved here; the caller does that.
  void addLogs(int count, const QString& kind, const QDateTime& date, const QString& prefix) {
    for (int i = 0; i < count; ++i) {
      kvp::ManagedObject* log = context->insertNewObjectForEntityForName("SyncDeleteLog");
      log->setPrimitiveValueForKey(kind.isEmpty() ? QVariant() : QVariant(kind), "object_kind");
      log->setPrimitiveValueForKey(date.isValid() ? QVariant(date.addSecs(-i)) : QVariant(),
                                   "date_of_deletion");
      log->setPrimitiveValueForKey(QStringLiteral("%1-%2").arg(prefix).arg(i),
                                   "id_of_deleted_object");
    }
  }
  // An empty format sets no predicate and so counts all delete logs.
  qint64 countOf(const QString& format, const QVariantList& arguments = {}) {
    kvp::FetchRequest request;
    request.setEntityName("SyncDeleteLog");
    if (!format.isEmpty()) request.setPredicate(kvp::Predicate::withFormat(format, arguments));
    return context->countForFetchRequest(request);
  }
  QUrl url;
  kvp::ManagedObjectContext* context = nullptr;
};

TEST_F(DeleteLogTest, PruningStartsAbove9999LogsAndKeepsTheNewestOldOnesPerKind) {
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1800000000, QTimeZone::utc());
  // Ten seconds past the age limit for index 0, and further past it for the higher indexes, so no
  // old log sits on the boundary.
  const QDateTime old = now.addSecs(-KvCDatabaseMergeManager::kPruneAgeSeconds - 10);
  const QDateTime young = now.addDays(-10);
  // The young entries fill each row to its exact total: 9847 + 150 + 1 + 1 + 1 = 10000. Pruning
  // then removes 130 of the 150 categories, the single budget list and the log without a kind,
  // which leaves 9868: 9847 entries, 20 categories and the log without a date. With 9999 logs
  // nothing goes, however old.
  struct Case {
    const char* name;
    int youngEntries;  // young "Entry" logs that fill the count
    int oldCategories;
    int oldBudgetLists;
    int oldWithoutKind;
    int withoutDate;
    qint64 remainingOldCategories;
    qint64 remainingTotal;
  } cases[] = {
      {"9999 logs: nothing pruned", 9999 - 150 - 3, 150, 1, 1, 1, 150, 9999},
      {"10000 logs: old ones pruned", 10000 - 150 - 3, 150, 1, 1, 1, 20, 10000 - 130 - 2},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    clearLogs();
    addLogs(row.youngEntries, "Entry", young, "young");
    addLogs(row.oldCategories, "Category", old, "category");
    addLogs(row.oldBudgetLists, "BudgetList", old, "budget");
    addLogs(row.oldWithoutKind, QString(), old, "nokind");
    // This log has the kind Category too, which is why the category count below asks for a date as
    // well. A log without a date has no age and must survive the pruning.
    addLogs(row.withoutDate, "Category", QDateTime(), "nodate");
    ASSERT_TRUE(context->save());
    KvErrorPtr error;
    ASSERT_TRUE(KvCDatabaseMergeManager::deleteOldDeleteSyncLogsWithErrorManagedObjectContext(
        &error, context, now));
    ASSERT_TRUE(context->save());
    EXPECT_EQ(countOf(""), row.remainingTotal);
    EXPECT_EQ(countOf("object_kind == 'Category' AND date_of_deletion != nil"),
              row.remainingOldCategories);
    EXPECT_EQ(countOf("object_kind == 'Entry'"), row.youngEntries);
    EXPECT_EQ(countOf("date_of_deletion == nil"), 1);
    if (row.remainingOldCategories == 20) {
      // The newest twenty stay.
      EXPECT_EQ(countOf("id_of_deleted_object == 'category-0' OR "
                        "id_of_deleted_object == 'category-19'"),
                2);
      EXPECT_EQ(countOf("object_kind == 'BudgetList' OR object_kind == nil"), 0);
    }
    const auto prefs =
        dynamic_cast<KvCDUser*>(manager->openDatabaseManagerForURL(url)->currentUser())
            ->prefsDictionary();
    ASSERT_TRUE(prefs);
    // The date is expected in both rows, so a run that finds too few logs to prune is recorded as
    // well.
    EXPECT_EQ(prefs->value("lastSyncLogsCleanDate").toDateTime(), now);
  }
}

TEST_F(LocalMergeTest, BsDeleteLogsReachTheMergedDatabaseOnceEach) {
  // Builds a closed database that holds one log per ID, with an empty ID stored as null. It is
  // closed before it is returned, since the merge refuses an open database. The checks are EXPECT
  // and not ASSERT because ASSERT returns without a value, which a lambda returning a URL cannot
  // do.
  auto withLogs = [this](const QString& name, const QStringList& ids) {
    const QUrl url = makeDatabase(name);
    EXPECT_TRUE(manager->openDatabaseAtURL(url));
    kvp::ManagedObjectContext* context =
        manager->openDatabaseManagerForURL(url)->managedObjectContext();
    for (const QString& id : ids) {
      kvp::ManagedObject* log = context->insertNewObjectForEntityForName("SyncDeleteLog");
      log->setPrimitiveValueForKey(id.isEmpty() ? QVariant() : QVariant(id),
                                   "id_of_deleted_object");
      log->setPrimitiveValueForKey("Contact", "object_kind");
    }
    EXPECT_TRUE(context->save());
    manager->closeDatabaseAtURL(url);
    return url;
  };
  // In the last row A knows x and z. B's x is already there, its y is new and copied, and its log
  // without an ID is dropped, which gives x, y, z. When A has no logs at all, as in the second
  // row, the log without an ID is copied too.
  struct Case {
    const char* name;
    QStringList a, b;
    QStringList expected;  // sorted IDs of the result ("" for a log without one)
  } cases[] = {
      {"B has none", {"x"}, {}, {"x"}},
      {"A has none: all of B's, also without ID", {}, {"y", ""}, {"", "y"}},
      {"known deletions are not copied", {"x", "z"}, {"x", "y", ""}, {"x", "y", "z"}},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const QUrl merged = merge(withLogs(QString("LA %1").arg(row.name), row.a),
                              withLogs(QString("LB %1").arg(row.name), row.b));
    ASSERT_FALSE(merged.isEmpty());
    ASSERT_TRUE(manager->openDatabaseAtURL(merged));
    kvp::FetchRequest request;
    request.setEntityName("SyncDeleteLog");
    QStringList ids;
    for (const kvp::ManagedObject* log : manager->openDatabaseManagerForURL(merged)
                                             ->managedObjectContext()
                                             ->executeFetchRequest(request)
                                             .value_or(QList<kvp::ManagedObject*>()))
      ids << log->stringValue("id_of_deleted_object");
    ids.sort();
    EXPECT_EQ(ids, row.expected);
    manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(merged, false, false);
  }
}

// A settings conflict answered with A's values must not be reopened by the next synchronisation:
// B's later date would otherwise make B the winner then and overwrite the user's choice.
TEST_F(LocalMergeTest, AUserSettingKeptForAStaysDecidedWhenBIsMergedAgain) {
  // Both dates lie in the past, two hours and one hour ago, so neither can be ruled out as a date
  // in the future.
  const QDateTime earlier = QDateTime::currentDateTimeUtc().addSecs(-7200);
  const QDateTime later = earlier.addSecs(3600);
  // Returns a function to be applied to a user, so the same change can serve makeDatabase for A
  // and be called directly on B's user. The date is written after the currency, so the chosen
  // value is the one that stands.
  const auto setCurrency = [](const QString& code, const QDateTime& when) {
    return [code, when](KvCDUser* user) {
      user->setValueForKey(code, "main_currency");
      user->setPrimitiveValueForKey(when, "sync_last_change_date");
    };
  };
  const QUrl a = makeDatabase("UA", QString(), setCurrency("EUR", earlier));
  // B is a copy of A's package under a new database ID, not a database made anew, so both start
  // from the same content and differ just in what is changed next. The manager has to reload its
  // list to learn of the copied package.
  const QString copy = QDir(manager->databasesFolderURL().toLocalFile())
                           .filePath(KvCDatabaseManager::newDatabaseID() + " - UA copy.kvdb");
  copyPackage(a.toLocalFile(), copy);
  manager->reloadAvailableDatabases();
  const QUrl b = QUrl::fromLocalFile(copy);
  ASSERT_TRUE(manager->openDatabaseAtURLWithPassword(b, QString()));
  KvCOpenDatabaseManager* handle = manager->openDatabaseManagerForURL(b);
  setCurrency("USD", later)(dynamic_cast<KvCDUser*>(handle->currentUser()));
  ASSERT_TRUE(handle->saveChanges(nullptr));
  handle->waitForCryptAndSyncThread();
  manager->closeDatabaseAtURLWithSavingWithCloudSyncIfAvailable(b, false, false);

  const QString currencyText = kvp::tr("_DB_SETTING_CONFLICT_CURRENCY", "KvCDatabaseMerge");
  QStringList asked;
  // Records the text of each question. Answer 1 keeps A's currency, as the check for EUR shows;
  // the second merge answers 2, so a currency question asked again could not pass unnoticed.
  gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
    asked << quest.question();
    return quest.isSameObjectQuestion() ? 6 : 1;
  };
  const QUrl merged = merge(a, b);
  ASSERT_FALSE(merged.isEmpty());
  EXPECT_TRUE(asked.contains(currencyText));
  const auto check = [&](const QUrl& url) {
    withUser(url, QString(), [&](KvCDUser* user) {
      EXPECT_EQ(user->stringValue("main_currency"), "EUR");
      // The merged user must carry a change date at least as late as B's. With A's own earlier
      // date, B would look like the newer side in the next merge.
      EXPECT_GE(user->dateValue("sync_last_change_date").toSecsSinceEpoch(),
                later.toSecsSinceEpoch());
    });
  };
  check(merged);

  // The second merge runs with a last synchronisation date, the first without one. It is reset
  // straight after the merge, before a failing assertion can leave the test.
  factory->lastSync = QDateTime::currentDateTimeUtc();
  asked.clear();
  gui.mergeGui->policy = [&](const KvCMergeConflictQuest& quest) -> quint64 {
    asked << quest.question();
    return quest.isSameObjectQuestion() ? 6 : 2;
  };
  const QUrl again = merge(merged, b);
  factory->lastSync.reset();
  // The policy refers to local variables of this test, so it is removed before the first ASSERT
  // that could return and end their lifetime.
  gui.mergeGui->policy = nullptr;
  ASSERT_FALSE(again.isEmpty());
  EXPECT_FALSE(asked.contains(currencyText));
  check(again);
}

TEST(MergeConflictQuestCoding, RoundTripAndHostileArchivesRefused) {
  QImage picture(2, 2, QImage::Format_ARGB32);
  picture.fill(Qt::blue);
  // Object A mixes a number, a picture and raw bytes inside a dictionary, while object B is raw
  // bytes at the top level. The same kind of data is thus coded in two places that treat it
  // differently.
  KvCMergeConflictQuest quest("Q",
                              QVariantMap{{"a", 1}, {"png", picture}, {"raw", QByteArray("xy")}},
                              QByteArray("not a picture"));
  quest.setIsSameObjectQuestion(true);
  quest.setShowBothButton(true);
  quest.setUserInfoDict(QVariantMap());
  const auto back = KvCMergeConflictQuest::questionFromArchivedData(quest.archivedData());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->question(), "Q");
  EXPECT_TRUE(back->isSameObjectQuestion());
  EXPECT_TRUE(back->showBothButton());
  EXPECT_FALSE(back->showAlwaysButtons());
  EXPECT_FALSE(back->userInfoDict().has_value());  // an empty dictionary is not written
  EXPECT_TRUE(back->propertyToHighlight().isNull());
  const QVariantMap a = back->objectA().toMap();
  EXPECT_EQ(a.value("a").toInt(), 1);
  EXPECT_EQ(a.value("png").value<QImage>().size(), QSize(2, 2));
  EXPECT_EQ(a.value("raw").toByteArray(), "xy");  // data that is no picture stays data inside
  EXPECT_FALSE(back->objectB().isValid());        // and is nothing at the top level

  // Hostile input: truncated, a foreign root class, nesting beyond the bound, a PNG claiming
  // a huge picture.
  const QByteArray good = quest.archivedData();
  QVariant deep = QVariantMap{{"x", 1}};
  // Wraps the value forty more times, which makes 41 dictionaries inside each other. The archive
  // itself is well formed, so only the depth can be the reason to refuse it.
  for (int i = 0; i < 40; ++i) deep = QVariantMap{{"x", deep}};
  KvCMergeConflictQuest deepQuest("deep", deep, QVariant());
  // Starts from a real PNG, so that the signature and the chunk order are right and the claimed
  // size stands out. In a PNG the width follows the 8 bytes of signature and the 8 bytes of chunk
  // length and type, hence offset 16.
  QByteArray hugePng = KvCMergeConflictQuest::pngDataFromImageObject(picture);
  // IHDR width and height (bytes 16–23) set to 60000 × 60000.
  const char huge[] = {0, 0, char(0xEA), 0x60, 0, 0, char(0xEA), 0x60};
  // The length is passed explicitly because the array begins with a zero byte, where a C string
  // would end. Eight bytes replace eight, so all later offsets in the file stay the same.
  hugePng.replace(16, 8, QByteArray(huge, 8));
  // The plain dictionary is a complete, readable archive that even has a "question" key, so it
  // must be refused for its root class alone.
  const struct {
    const char* name;
    QByteArray data;
  } hostile[] = {
      {"empty", QByteArray()},
      {"truncated", good.left(good.size() / 2)},
      {"a plain dictionary",
       kvp::KeyedArchiver::archivedDataWithRootObject(QVariantMap{{"question", "Q"}})},
      {"too deep", deepQuest.archivedData()},
  };
  for (const auto& row : hostile)
    EXPECT_FALSE(KvCMergeConflictQuest::questionFromArchivedData(row.data)) << row.name;
  EXPECT_FALSE(KvCMergeConflictQuest::imageFromData(hugePng).isValid());
}

}  // namespace
