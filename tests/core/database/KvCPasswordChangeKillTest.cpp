// A password change killed at any moment: the test program runs the real change in a child run
// of itself and kills it at a named moment or at a random time, then opens what is on disk.
#include "DatabaseTestSupport.h"

#include "KvCFileEncryptDecrypt.h"

#include "CryptStoreFileSwap.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUuid>

#include <csignal>
#include <cstdio>

#include <unistd.h>

namespace {

constexpr char kPackageVariable[] = "KV_PASSWORD_CHILD_PACKAGE";
constexpr char kOldVariable[] = "KV_PASSWORD_CHILD_OLD";
constexpr char kNewVariable[] = "KV_PASSWORD_CHILD_NEW";
constexpr char kMomentVariable[] = "KV_PASSWORD_CHILD_MOMENT";
constexpr int kNoMoment = -1;

// Stops its own process, as a power cut would, when the change reaches the named moment.
class StoppingDatabase : public KvCOpenDatabaseManager {
 public:
  StoppingDatabase(const QUrl& url, int moment) : KvCOpenDatabaseManager(url), m_moment(moment) {}
  static int momentNumber(PasswordChangeMoment moment) { return int(moment); }
  static QList<int> allMoments() {
    return {int(PasswordChangeMoment::CopyWritten), int(PasswordChangeMoment::StoreCommitted),
            int(PasswordChangeMoment::KeyFileMoved), int(PasswordChangeMoment::Saved)};
  }

 protected:
  void passwordChangeReached(PasswordChangeMoment moment) override {
    if (int(moment) == m_moment) ::kill(::getpid(), SIGKILL);
  }

 private:
  int m_moment;
};

QString nullableVariable(const char* name) {
  return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString();
}

class PasswordChangeKillTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    url = QUrl::fromLocalFile(QDir(dir.path()).filePath(QStringLiteral("0A1B - Kill.kvdb")));
  }

  QString inPackage(const QString& relative) const {
    return QDir(url.toLocalFile()).filePath(relative);
  }

  // A database with `entries` more entries and an account image; protected with `password`
  // when one is given. Remembers the counts and keys a later open must find.
  void makeDatabase(int entries, const QString& password) {
    ASSERT_TRUE(dbtest::writeFile(inPackage(QStringLiteral("AccountImages/acc.png")), "picture"));
    KvCOpenDatabaseManager db(url);
    ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    kvp::ManagedObjectContext* context = db.managedObjectContext();
    for (int i = 0; i < entries; ++i) {
      kvp::ManagedObject* entry = context->insertNewObjectForEntityForName(QStringLiteral("Entry"));
      entry->setValueForKey(QStringLiteral("entry %1").arg(i), QStringLiteral("title"));
    }
    KvErrorPtr error;
    ASSERT_TRUE(db.saveChanges(&error)) << (error ? error->description().toStdString() : "");
    if (!password.isEmpty()) {
      ASSERT_TRUE(db.setNewPasswordWithOldPasswordError(password, QString(), &error));
      db.waitForCryptAndSyncThread();
      keys = *db.keysDict();
    }
    db.waitForCryptAndSyncThread();
    entryCount = dbtest::count(context, QStringLiteral("Entry"));
    ASSERT_EQ(entryCount, qint64(entries));
    db.closeDatabase();
  }

  // Runs the change in a child; it is killed at `moment`, or `killAfterMs` after it began the
  // change (never when negative). True when the child ended by the kill.
  bool runChild(const QString& oldPassword, const QString& newPassword, int moment,
                int killAfterMs) {
    QProcessEnvironment environment = kvtest::childTestEnvironment();
    environment.insert(QString::fromLatin1(kPackageVariable), url.toLocalFile());
    if (!oldPassword.isNull()) environment.insert(QString::fromLatin1(kOldVariable), oldPassword);
    environment.insert(QString::fromLatin1(kNewVariable), newPassword);
    environment.insert(QString::fromLatin1(kMomentVariable), QString::number(moment));
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=PasswordChangeChild.*")});
    if (!child.waitForStarted(20000)) return false;
    QByteArray output;
    while (!output.contains("ready") && child.waitForReadyRead(120000))
      output += child.readAllStandardOutput();
    QElapsedTimer change;
    change.start();
    if (killAfterMs >= 0 && !child.waitForFinished(killAfterMs)) child.kill();
    child.waitForFinished(300000);
    lastChangeMs = int(change.elapsed());
    output += child.readAllStandardOutput();
    lastChildOutput = QString::fromUtf8(output);
    return child.exitStatus() == QProcess::CrashExit;
  }

  // Exactly one of the two passwords opens the database, with every entry and the keys of its
  // resource files; nothing of the change is left over, and a further change succeeds.
  bool expectOpensWithOneOf(const QString& oldPassword, const QString& newPassword,
                            const std::string& context) {
    SCOPED_TRACE(context);
    QStringList opening;
    int whole = 0;
    for (const QString& password : {oldPassword, newPassword}) {
      KvCOpenDatabaseManager db(url);
      bool wrong = false;
      if (!db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(password, &wrong)) {
        // Without a window a protected database is not asked for a missing password.
        EXPECT_TRUE(wrong || password.isEmpty()) << "neither opened nor refused as wrong";
        continue;
      }
      opening << password;
      EXPECT_EQ(db.isPasswordProtected(), !password.isEmpty());
      const qint64 found = dbtest::count(db.managedObjectContext(), QStringLiteral("Entry"));
      EXPECT_EQ(found, entryCount);
      bool keysRight = true;
      EXPECT_EQ(dbtest::readFile(inPackage(QStringLiteral("AccountImages/acc.png"))),
                QByteArray("picture"));
      if (!password.isEmpty()) {
        const std::optional<QVariantMap> loaded = db.keysDict();
        keysRight = loaded && loaded->size() == 7 && (keys.isEmpty() || *loaded == keys);
        EXPECT_TRUE(keysRight);
        const QString copy = inPackage(QStringLiteral("Encrypted/AccountImages/acc.png.crypt"));
        if (QFileInfo::exists(copy))
          EXPECT_EQ(KvCFileEncryptDecrypt().decryptDataWithPasswordError(
                        dbtest::readFile(copy), db.passwordForResourceType("AccountImages")),
                    QByteArray("picture"));
      }
      if (found == entryCount && keysRight) ++whole;
      const QString store =
          KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
      EXPECT_FALSE(QFileInfo::exists(CryptStoreFileSwap::backupPathFor(store)));
      EXPECT_FALSE(QFileInfo::exists(CryptStoreFileSwap::rekeyedCopyPathFor(store)));
      EXPECT_FALSE(QFileInfo::exists(db.pendingKeyFilePath()));
      db.closeDatabase();
    }
    EXPECT_EQ(opening.size(), 1) << lastChildOutput.toStdString();
    if (opening.size() != 1) return false;
    if (checkLaterChange) {
      KvCOpenDatabaseManager db(url);
      EXPECT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(opening[0], nullptr));
      KvErrorPtr error;
      EXPECT_TRUE(
          db.setNewPasswordWithOldPasswordError(QStringLiteral("later"), opening[0], &error))
          << (error ? error->description().toStdString() : "");
      db.waitForCryptAndSyncThread();
      db.closeDatabase();
    }
    return whole == 1;
  }

  QTemporaryDir dir;
  QUrl url;
  QVariantMap keys;
  qint64 entryCount = 0;
  QString lastChildOutput;
  int lastChangeMs = 0;  // from the start of the change to the end of the child
  bool checkLaterChange = true;
};

}  // namespace

// The child run: opens the package and changes its password (named by the environment).
TEST(PasswordChangeChild, ChangesThePassword) {
  if (!qEnvironmentVariableIsSet(kPackageVariable))
    GTEST_SKIP() << "runs only as the child of the kill tests";
  const QUrl url = QUrl::fromLocalFile(qEnvironmentVariable(kPackageVariable));
  const QString oldPassword = nullableVariable(kOldVariable);
  StoppingDatabase db(url, qEnvironmentVariableIntValue(kMomentVariable));
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(oldPassword, nullptr));
  std::printf("ready\n");
  std::fflush(stdout);
  KvErrorPtr error;
  EXPECT_TRUE(db.setNewPasswordWithOldPasswordError(qEnvironmentVariable(kNewVariable), oldPassword,
                                                    &error))
      << (error ? error->description().toStdString() : "");
  db.waitForCryptAndSyncThread();
  db.closeDatabase();
}

TEST_F(PasswordChangeKillTest, AKillAtEveryMomentOfAChangeLeavesOnePasswordOpeningAll) {
  for (const bool first : {false, true}) {
    for (const int moment : StoppingDatabase::allMoments()) {
      const std::string name =
          (first ? "first password, moment " : "change, moment ") + std::to_string(moment);
      QDir(url.toLocalFile()).removeRecursively();
      keys.clear();
      makeDatabase(20, first ? QString() : QStringLiteral("old"));
      const QString old = first ? QString() : QStringLiteral("old");
      ASSERT_TRUE(runChild(old, QStringLiteral("new"), moment, -1)) << name;
      expectOpensWithOneOf(old, QStringLiteral("new"), name);
    }
  }
}

// Random kills over the whole change. KV_PASSWORD_KILL_RUNS and KV_PASSWORD_KILL_ENTRIES make
// the long series (20 runs of 20,001 entries).
TEST_F(PasswordChangeKillTest, RandomKillsDuringAChangeAndAFirstPasswordLoseNothing) {
  const int runs = qEnvironmentVariableIsSet("KV_PASSWORD_KILL_RUNS")
                       ? qEnvironmentVariableIntValue("KV_PASSWORD_KILL_RUNS")
                       : 2;
  const int entries = qEnvironmentVariableIsSet("KV_PASSWORD_KILL_ENTRIES")
                          ? qEnvironmentVariableIntValue("KV_PASSWORD_KILL_ENTRIES")
                          : 201;
  checkLaterChange = false;  // the named moments check it
  const quint32 seed = QRandomGenerator::global()->generate();
  QRandomGenerator random(seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  for (const bool first : {false, true}) {
    const QString old = first ? QString() : QStringLiteral("old");
    const QString master = QDir(dir.path()).filePath(QStringLiteral("master"));
    QDir(url.toLocalFile()).removeRecursively();
    QDir(master).removeRecursively();
    keys.clear();
    makeDatabase(entries, old);
    ASSERT_TRUE(QDir().rename(url.toLocalFile(), master));
    const QVariantMap masterKeys = keys;
    // How long a whole change takes here decides the window of the kills.
    const auto copyMaster = [&] {
      QDir(url.toLocalFile()).removeRecursively();
      return QProcess::execute(QStringLiteral("cp"),
                               {QStringLiteral("-a"), master, url.toLocalFile()}) == 0;
    };
    ASSERT_TRUE(copyMaster());
    ASSERT_FALSE(runChild(old, QStringLiteral("new"), kNoMoment, -1))
        << lastChildOutput.toStdString();
    const int window = std::max(lastChangeMs, 1);
    int good = 0;
    for (int run = 0; run < runs; ++run) {
      ASSERT_TRUE(copyMaster());
      keys = masterKeys;
      const int after = int(random.bounded(window));
      runChild(old, QStringLiteral("new"), kNoMoment, after);
      if (expectOpensWithOneOf(old, QStringLiteral("new"),
                               (first ? "first password" : "change") +
                                   std::string(", kill after ") + std::to_string(after) + " ms"))
        ++good;
    }
    std::printf(
        "%s: %d of %d killed changes open with one of the two passwords (%d entries, "
        "window %d ms)\n",
        first ? "first password" : "change", good, runs, entries, window);
  }
}

// What the swap of an earlier version left when it was killed between its two renames: the
// store file missing, the old file as the backup, the copy under a unique name.
TEST_F(PasswordChangeKillTest, AStoreMissingBesideABackupIsRecoveredNeverMadeAnew) {
  makeDatabase(20, QString());
  const QString store =
      KvCOpenDatabaseManager::databaseStoreFileURLForDatabaseURL(url).toLocalFile();
  const QString copy =
      QFileInfo(store).dir().filePath(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
  ASSERT_TRUE(QFile::copy(store, copy));
  ASSERT_TRUE(QFile::rename(store, CryptStoreFileSwap::backupPathFor(store)));
  ASSERT_FALSE(QFileInfo::exists(inPackage(QStringLiteral("Encrypted"))));
  {
    KvCOpenDatabaseManager db(url);
    ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    EXPECT_EQ(dbtest::count(db.managedObjectContext(), QStringLiteral("Entry")), entryCount);
    db.closeDatabase();
  }
  EXPECT_FALSE(QFileInfo::exists(copy));
  EXPECT_FALSE(QFileInfo::exists(CryptStoreFileSwap::backupPathFor(store)));

  // Only a copy of unknown completeness: refused with an error, nothing made in its place.
  ASSERT_TRUE(QFile::rename(store, copy));
  KvCOpenDatabaseManager db(url);
  KvErrorPtr error;
  bool wrong = true;
  EXPECT_EQ(db.managedObjectContextErrorDatabasePasswordFailedBecauseOfWrongPassword(
                &error, QString(), &wrong),
            nullptr);
  EXPECT_FALSE(wrong);
  ASSERT_NE(error, nullptr);
  EXPECT_FALSE(QFileInfo::exists(store));
  EXPECT_TRUE(QFileInfo::exists(copy));
}
