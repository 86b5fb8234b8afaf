#include "CryptStoreConnection.h"
#include "KvKeyDerivation.h"
#include "LogCapture.h"
#include "QtPrinting.h"
#include "ShippedKeyDerivation.h"
#include "SqlcipherCli.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

namespace {

// The cases check the counts of shipped programs and the fall-back to the older one: the cheap
// counts of the test run are cleared for them.
class CryptStoreConnectionTest : public ::testing::Test {
 protected:
  QString path(const QString& name = QStringLiteral("store.db")) const {
    return m_folder.filePath(name);
  }

  static QByteArray header(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
  }

  void writeTable(const QString& file, const QString& password) {
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(file, password));
    ASSERT_TRUE(connection.execute(QStringLiteral("CREATE TABLE T (x);")));
    ASSERT_TRUE(connection.execute(QStringLiteral("INSERT INTO T VALUES (42);")));
  }

  ShippedKeyDerivation m_shipped;
  QTemporaryDir m_folder;
};

const QByteArray kPlainSQLiteHeader("SQLite format 3\0", 16);

}  // namespace

TEST_F(CryptStoreConnectionTest, EmptyPasswordWritesPlainFile) {
  writeTable(path(), QString());
  EXPECT_EQ(header(path()), kPlainSQLiteHeader);
  const auto cli = SqlcipherCli::run(path(), QStringLiteral("SELECT x FROM T;"));
  ASSERT_TRUE(cli.started);
  EXPECT_EQ(cli.output.trimmed(), QStringLiteral("42"));
}

TEST_F(CryptStoreConnectionTest, PasswordEncryptsInTheFileFormatOfTheStore) {
  writeTable(path(), QStringLiteral("geheim"));
  EXPECT_NE(header(path()), kPlainSQLiteHeader);
  // A new file derives its key in 256,000 rounds, and only these open it.
  const auto withKey = SqlcipherCli::runWithKdf(path(), QStringLiteral("SELECT x FROM T;"),
                                                QStringLiteral("geheim"), 256000);
  ASSERT_TRUE(withKey.started);
  EXPECT_EQ(withKey.output.trimmed(), QStringLiteral("42"));
  const auto olderRounds = SqlcipherCli::runWithKdf(path(), QStringLiteral("SELECT x FROM T;"),
                                                    QStringLiteral("geheim"), 4000);
  EXPECT_FALSE(olderRounds.output.contains(QStringLiteral("42")));
  // Without the key derivation rounds of the format the same key does not open it.
  const auto defaultRounds =
      SqlcipherCli::run(path(), QStringLiteral("PRAGMA key='geheim';\nSELECT x FROM T;"));
  EXPECT_FALSE(defaultRounds.output.contains(QStringLiteral("42")));
}

TEST_F(CryptStoreConnectionTest, AFileOfTheOlderRoundsOpensAndItsCopiesGetTheNewOnes) {
  // Made by the independent shell as files of earlier versions were: 4,000 rounds.
  const auto made = SqlcipherCli::runWithKdf(
      path(), QStringLiteral("CREATE TABLE T (x);\nINSERT INTO T VALUES (42);"),
      QStringLiteral("alt"), 4000);
  ASSERT_TRUE(made.started);
  ASSERT_TRUE(made.errors.isEmpty()) << made.errors.toStdString();
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(), QStringLiteral("alt")));
  EXPECT_EQ(connection.openKdfIterations(), CryptStoreConnection::legacyKdfIterations);
  CryptStoreStatement read = connection.prepare(QStringLiteral("SELECT x FROM T;"));
  ASSERT_TRUE(read.next());
  EXPECT_EQ(read.columnInt64(0), 42);
  read.finalize();
  // Its re-keyed copy is a file made now.
  ASSERT_TRUE(
      connection.attachDatabase(path("copy.db"), QStringLiteral("neu"), QStringLiteral("copy")));
  ASSERT_TRUE(connection.exportToDatabase(QStringLiteral("copy")));
  ASSERT_TRUE(connection.detachDatabase(QStringLiteral("copy")));
  EXPECT_EQ(SqlcipherCli::runWithKdf(path("copy.db"), QStringLiteral("SELECT x FROM T;"),
                                     QStringLiteral("neu"), 256000)
                .output.trimmed(),
            QStringLiteral("42"));
  CryptStoreConnection copy;
  ASSERT_TRUE(copy.open(path("copy.db"), QStringLiteral("neu")));
  EXPECT_EQ(copy.openKdfIterations(), CryptStoreConnection::kdfIterations);
  // A wrong password reads with neither count and fails as before.
  CryptStoreConnection wrong;
  ASSERT_TRUE(wrong.open(path(), QStringLiteral("falsch")));
  bool exists = false;
  EXPECT_FALSE(wrong.hasTable(QStringLiteral("T"), &exists));
}

// Whatever count the run makes new stores with (the shipped one, or the cheap test run's), the
// first try of an open reads them, and the independent shell with that count.
TEST_F(CryptStoreConnectionTest, NewStoresOpenAtTheFirstTryWithTheCountOfTheRun) {
  for (const char* request : {"", "cheap"}) {
    SCOPED_TRACE(request);
    qputenv(ShippedKeyDerivation::kVariable, request);
    const QString file = path(QStringLiteral("run-%1.db").arg(QLatin1String(request)));
    writeTable(file, QStringLiteral("pw"));
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(file, QStringLiteral("pw")));
    EXPECT_EQ(connection.openKdfIterations(), KvKeyDerivationCost::storeRounds());
    EXPECT_EQ(SqlcipherCli::runWithKdf(file, QStringLiteral("SELECT x FROM T;"),
                                       QStringLiteral("pw"), KvKeyDerivationCost::storeRounds())
                  .output.trimmed(),
              QStringLiteral("42"));
  }
  qunsetenv(ShippedKeyDerivation::kVariable);
  EXPECT_EQ(KvKeyDerivationCost::storeRounds(), 256000);
}

// One key object derives once per file and count: every further connection keys the file with
// the derived key itself, and the independent shell reads with the password what it keyed.
TEST_F(CryptStoreConnectionTest, AKeyDerivesOncePerFileAndKeysEveryFurtherConnection) {
  const auto made = SqlcipherCli::runWithKdf(
      path(), QStringLiteral("CREATE TABLE T (x);\nINSERT INTO T VALUES (42);"),
      QStringLiteral("pw"), CryptStoreConnection::kdfIterations);
  ASSERT_TRUE(made.errors.isEmpty()) << made.errors.toStdString();
  const auto key = CryptStoreKey::forPassword(QStringLiteral("pw"));
  const quint64 before = KvKeyDerivation::count();
  for (const bool readOnly : {false, true, true}) {
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(path(), key, readOnly));
    CryptStoreStatement read = connection.prepare(QStringLiteral("SELECT x FROM T;"));
    ASSERT_TRUE(read.next());
    EXPECT_EQ(read.columnInt64(0), 42);
  }
  EXPECT_EQ(KvKeyDerivation::count() - before, 1u);
  EXPECT_EQ(key->derivedCount(), 1);

  // A new file gets a salt of its own (one derivation) and opens with the password.
  {
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(path(QStringLiteral("new.db")), key));
    ASSERT_TRUE(connection.execute(QStringLiteral("CREATE TABLE T (x);")));
    ASSERT_TRUE(connection.execute(QStringLiteral("INSERT INTO T VALUES (7);")));
  }
  EXPECT_NE(header(path(QStringLiteral("new.db"))), header(path()));
  EXPECT_EQ(
      SqlcipherCli::runWithKdf(path(QStringLiteral("new.db")), QStringLiteral("SELECT x FROM T;"),
                               QStringLiteral("pw"), CryptStoreConnection::kdfIterations)
          .output.trimmed(),
      QStringLiteral("7"));
  CryptStoreConnection again;
  ASSERT_TRUE(again.open(path(QStringLiteral("new.db")), key, true));
  EXPECT_EQ(KvKeyDerivation::count() - before, 2u);

  // Another password reads neither file (both counts tried) and the key text never holds it.
  const auto wrong = CryptStoreKey::forPassword(QStringLiteral("wrong"));
  CryptStoreConnection refused;
  ASSERT_TRUE(refused.open(path(), wrong, true));
  bool exists = false;
  EXPECT_FALSE(refused.hasTable(QStringLiteral("T"), &exists));
  EXPECT_EQ(wrong->derivedCount(), 2);
  const QByteArray raw = key->rawKeyFor(header(path()), CryptStoreConnection::kdfIterations);
  EXPECT_TRUE(raw.startsWith("x'"));
  EXPECT_EQ(raw.size(), 3 + 2 * (CryptStoreKey::kKeyLength + CryptStoreKey::kSaltLength));
  // The key is the format's PBKDF2-HMAC-SHA1, as Python's hashlib derives it.
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"),
                QStringLiteral("import hashlib,sys; print(hashlib.pbkdf2_hmac('sha1', b'pw', "
                               "bytes.fromhex(sys.argv[1]), %1, 32).hex())")
                    .arg(CryptStoreConnection::kdfIterations),
                QString::fromLatin1(header(path()).toHex())});
  ASSERT_TRUE(python.waitForFinished(60000));
  EXPECT_EQ(raw, "x'" + python.readAllStandardOutput().trimmed() + header(path()).toHex() + "'");
}

TEST_F(CryptStoreConnectionTest, WrongPasswordFailsWithCode26AndNoLogLine) {
  writeTable(path(), QStringLiteral("right"));
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(), QStringLiteral("wrong")));
  LogCapture log;
  bool exists = false;
  EXPECT_FALSE(connection.hasTable(QStringLiteral("T"), &exists));
  EXPECT_EQ(connection.lastErrorCode(), SQLITE_NOTADB);
  EXPECT_FALSE(log.contains(QStringLiteral("STATEMENT ERROR")));
  EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(QLatin1Char('\n')).toStdString();
}

TEST_F(CryptStoreConnectionTest, OtherPrepareFailuresAreLogged) {
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(), QString()));
  LogCapture log;
  EXPECT_FALSE(connection.prepare(QStringLiteral("SELECT * FROM missing_table;")).isValid());
  EXPECT_TRUE(log.contains(QStringLiteral("STATEMENT ERROR 1")));
}

TEST_F(CryptStoreConnectionTest, TransactionRollsBackWhenTheBlockFails) {
  writeTable(path(), QStringLiteral("pw"));
  CryptStoreConnection connection;
  ASSERT_TRUE(connection.open(path(), QStringLiteral("pw")));
  EXPECT_FALSE(connection.performInTransaction(
      [&] { return connection.execute(QStringLiteral("INSERT INTO T VALUES (1);")) && false; }));
  EXPECT_TRUE(connection.performInTransaction(
      [&] { return connection.execute(QStringLiteral("INSERT INTO T VALUES (2);")); }));
  CryptStoreStatement count = connection.prepare(QStringLiteral("SELECT group_concat(x) FROM T;"));
  ASSERT_TRUE(count.next());
  EXPECT_EQ(count.columnText(0), QStringLiteral("42,2"));
}

// Re-keying by export into an attached file: the key is bound, never part of the statement text.
TEST_F(CryptStoreConnectionTest, ExportIntoAttachedFileUsesTheNewKeyOnly) {
  writeTable(path(), QStringLiteral("old"));
  const QString quoteKey = QStringLiteral("it's new");
  {
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(path(), QStringLiteral("old")));
    ASSERT_TRUE(connection.attachDatabase(path(QStringLiteral("new.db")), quoteKey,
                                          QStringLiteral("encrypted")));
    ASSERT_TRUE(connection.exportToDatabase(QStringLiteral("encrypted")));
    ASSERT_TRUE(connection.detachDatabase(QStringLiteral("encrypted")));
    EXPECT_FALSE(connection.attachDatabase(path(QStringLiteral("x.db")), QString(),
                                           QStringLiteral("bad name")));
  }
  const auto withNew = SqlcipherCli::run(path(QStringLiteral("new.db")),
                                         QStringLiteral("SELECT x FROM T;"), quoteKey);
  EXPECT_EQ(withNew.output.trimmed(), QStringLiteral("42"));
  const auto withOld = SqlcipherCli::run(path(QStringLiteral("new.db")),
                                         QStringLiteral("SELECT x FROM T;"), QStringLiteral("old"));
  EXPECT_FALSE(withOld.output.contains(QStringLiteral("42")));

  // And to a plain file with an empty key.
  {
    CryptStoreConnection connection;
    ASSERT_TRUE(connection.open(path(), QStringLiteral("old")));
    ASSERT_TRUE(connection.attachDatabase(path(QStringLiteral("plain.db")), QString(),
                                          QStringLiteral("encrypted")));
    ASSERT_TRUE(connection.exportToDatabase(QStringLiteral("encrypted")));
    ASSERT_TRUE(connection.detachDatabase(QStringLiteral("encrypted")));
  }
  EXPECT_EQ(header(path(QStringLiteral("plain.db"))), kPlainSQLiteHeader);
}

// Two connections on one file: while one holds a write transaction, the other's save waits for
// it instead of failing as busy, and both writes are in the file.
TEST_F(CryptStoreConnectionTest, ASaveWaitsForAnotherConnectionsWriteTransaction) {
  writeTable(path(), QStringLiteral("pw"));
  CryptStoreConnection saving, other;
  ASSERT_TRUE(saving.open(path(), QStringLiteral("pw")));
  ASSERT_TRUE(other.open(path(), QStringLiteral("pw")));
  for (const char* begin : {"BEGIN IMMEDIATE;", "BEGIN EXCLUSIVE;"}) {
    SCOPED_TRACE(begin);
    ASSERT_TRUE(other.execute(QString::fromLatin1(begin)));
    ASSERT_TRUE(other.execute(QStringLiteral("INSERT INTO T VALUES (7);")));
    // The other connection finishes its transaction while the save waits for the file.
    std::atomic<bool> saving_started{false};
    std::thread holder([&] {
      while (!saving_started) std::this_thread::yield();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(other.execute(QStringLiteral("COMMIT;")));
    });
    saving_started = true;
    const bool saved = saving.performInTransaction(
        [&] { return saving.execute(QStringLiteral("INSERT INTO T VALUES (8);")); });
    holder.join();
    EXPECT_TRUE(saved) << saving.lastErrorMessage().toStdString();
  }
  CryptStoreStatement count = saving.prepare(QStringLiteral("SELECT group_concat(x) FROM T;"));
  ASSERT_TRUE(count.next());
  EXPECT_EQ(count.columnText(0), QStringLiteral("42,7,8,7,8"));
}
