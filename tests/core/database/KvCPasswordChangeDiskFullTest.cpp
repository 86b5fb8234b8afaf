// A password change on a full disk: the test program runs the change in a child run of itself,
// inside a user and mount namespace of its own with a small tmpfs as the database's folder, and
// fills that disk first. The user reads that the disk is full, and the database is unchanged.
#include "DatabaseTestSupport.h"

#include "FetchRequest.h"
#include "Localization.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

constexpr char kFolderVariable[] = "KV_DISK_FULL_FOLDER";
constexpr int kEntries = 400;
const QByteArray kCheckedLine = "checked on a full disk";

QUrl packageIn(const QString& folder) {
  return QUrl::fromLocalFile(QDir(folder).filePath(QStringLiteral("0A1B - Full.kvdb")));
}

int entryCount(KvCOpenDatabaseManager& db) {
  kvp::FetchRequest request;
  request.setEntityName(QStringLiteral("Entry"));
  return int(db.managedObjectContext()
                 ->executeFetchRequest(request)
                 .value_or(QList<kvp::ManagedObject*>())
                 .size());
}

}  // namespace

// The child's part: runs only inside the namespace the test below makes.
TEST(PasswordChangeDiskFullChild, ChangesThePasswordOnAFullDisk) {
  const QString folder = qEnvironmentVariable(kFolderVariable);
  if (folder.isEmpty()) GTEST_SKIP() << "started by PasswordChangeDiskFull";
  const QUrl url = packageIn(folder);
  const QString filler = QDir(folder).filePath(QStringLiteral("filler"));
  {
    KvCOpenDatabaseManager db(url);
    ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
    kvp::ManagedObjectContext* context = db.managedObjectContext();
    for (int i = 0; i < kEntries; ++i) {
      kvp::ManagedObject* entry = context->insertNewObjectForEntityForName(QStringLiteral("Entry"));
      entry->setValueForKey(QStringLiteral("entry %1 with a title of some length").arg(i),
                            QStringLiteral("title"));
    }
    KvErrorPtr error;
    ASSERT_TRUE(db.saveChanges(&error)) << (error ? error->description().toStdString() : "");
    db.waitForCryptAndSyncThread();
    const qint64 storeSize = QFileInfo(db.databaseStoreFileURL().toLocalFile()).size();
    ASSERT_GT(storeSize, 64 * 1024);

    // The disk filled up to a few pages: small files still fit, a copy of the store does not.
    {
      QFile fill(filler);
      ASSERT_TRUE(fill.open(QIODevice::WriteOnly));
      const QByteArray block(16 * 1024, 'x');
      while (fill.write(block) == block.size() && fill.flush()) {
      }
      fill.close();
      ASSERT_TRUE(fill.resize(std::max<qint64>(0, QFileInfo(filler).size() - 32 * 1024)));
    }

    KvErrorPtr changeError;
    EXPECT_FALSE(db.setNewPasswordWithOldPasswordError(QStringLiteral("Neues Passwort 1"),
                                                       QString(), &changeError));
    ASSERT_TRUE(changeError);
    const QString shown = changeError->title() + QLatin1Char('\n') + changeError->description();
    EXPECT_TRUE(shown.contains(kvp::tr("_DB_PASSWORD_CHANGE_DISK_FULL"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(kvp::tr("_UNKNOWN_ERROR"))) << shown.toStdString();
    EXPECT_FALSE(db.isPasswordProtected());
    db.closeDatabase();
  }
  // Room again: the database opens as it was, without a password, with every entry.
  QFile::remove(filler);
  KvCOpenDatabaseManager db(url);
  bool wrong = true;
  ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), &wrong));
  EXPECT_EQ(entryCount(db), kEntries);
  db.closeDatabase();
  if (!testing::Test::HasFailure()) std::printf("%s\n", kCheckedLine.constData());
  std::fflush(stdout);
}

TEST(PasswordChangeDiskFull, TheUserLearnsThatTheDiskIsFullAndTheDatabaseIsUnchanged) {
  if (!qEnvironmentVariableIsEmpty(kFolderVariable)) GTEST_SKIP();
  QProcess probe;
  probe.start(QStringLiteral("unshare"),
              {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
               QStringLiteral("--mount"), QStringLiteral("true")});
  if (!probe.waitForFinished(30000) || probe.exitStatus() != QProcess::NormalExit ||
      probe.exitCode() != 0)
    GTEST_SKIP() << "user and mount namespaces are not available";

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcessEnvironment environment = kvtest::childTestEnvironment();
  environment.insert(QString::fromLatin1(kFolderVariable), dir.path());
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // The tmpfs lives in the child's mount namespace only: nothing to unmount afterwards.
  child.start(QStringLiteral("unshare"),
              {QStringLiteral("--user"), QStringLiteral("--map-root-user"),
               QStringLiteral("--mount"), QStringLiteral("sh"), QStringLiteral("-c"),
               QStringLiteral("mount -t tmpfs -o size=2m tmpfs \"$0\" && exec \"$1\" "
                              "--gtest_filter=PasswordChangeDiskFullChild.*"),
               dir.path(), QCoreApplication::applicationFilePath()});
  ASSERT_TRUE(child.waitForFinished(300000));
  const QByteArray said = child.readAllStandardOutput();
  EXPECT_EQ(child.exitCode(), 0) << said.toStdString();
  EXPECT_TRUE(said.contains(kCheckedLine)) << said.toStdString();
}
