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

#include "CryptStoreFileSwap.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// Writes (pwrite64, as SQLite writes) or syncs (fsync) of every file whose path begins with
// `prefix` fail with `errnum`, as on a disk whose quota is used up or with a limit on the size
// of a file; only while a test sets it.
struct RefusedWrites {
  std::string prefix;
  int errnum = 0;
  bool atSync = false;
};
std::atomic<const RefusedWrites*> refusedWrites{nullptr};

bool isRefused(int fd, bool sync) {
  const RefusedWrites* refused = refusedWrites.load();
  if (!refused || refused->atSync != sync) return false;
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[4096];
  const ssize_t length = ::readlink(link, target, sizeof target);
  return length > 0 && std::string_view(target, size_t(length)).starts_with(refused->prefix);
}

}  // namespace

// The test program's own definitions come before the C library's, also for calls made inside
// the libraries under test.
extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
  static const auto real = reinterpret_cast<ssize_t (*)(int, const void*, size_t, off64_t)>(
      dlsym(RTLD_NEXT, "pwrite64"));
  if (isRefused(fd, false)) {
    errno = refusedWrites.load()->errnum;
    return -1;
  }
  return real(fd, buffer, size, offset);
}

extern "C" int fsync(int fd) {
  static const auto real = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
  if (isRefused(fd, true)) {
    errno = refusedWrites.load()->errnum;
    return -1;
  }
  return real(fd);
}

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

// A copy refused for a reason of the disk is named as such (a full disk, a used-up quota, a
// limit on a file's size), whether the write or the sync of the copy said so, for the change
// and for the removal of a password; the database stays as it was and a later change works.
TEST(PasswordChangeWriteErrors, TheUserLearnsWhyTheDiskRefusedTheCopy) {
  const struct {
    const char* name;
    int errnum;
    bool atSync;
    const char* shown;
  } cases[] = {
      {"no space at a write", ENOSPC, false, "_DB_PASSWORD_CHANGE_DISK_FULL"},
      {"quota at a write", EDQUOT, false, "_DB_PASSWORD_CHANGE_QUOTA_FULL"},
      {"quota at the sync", EDQUOT, true, "_DB_PASSWORD_CHANGE_QUOTA_FULL"},
      {"file size limit at a write", EFBIG, false, "_DB_PASSWORD_CHANGE_FILE_TOO_LARGE"},
      {"an input/output error at a write", EIO, false, "_UNKNOWN_ERROR"},
  };
  for (const bool removing : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(removing ? "removing: " : "changing: ") + c.name);
      QTemporaryDir dir;
      ASSERT_TRUE(dir.isValid());
      const QUrl url = packageIn(dir.path());
      KvCOpenDatabaseManager db(url);
      ASSERT_TRUE(db.openDatabaseWithPasswordClosedBecauseOfWrongPassword(QString(), nullptr));
      kvp::ManagedObject* entry =
          db.managedObjectContext()->insertNewObjectForEntityForName(QStringLiteral("Entry"));
      entry->setValueForKey(QStringLiteral("kept"), QStringLiteral("title"));
      ASSERT_TRUE(db.saveChanges(nullptr));
      if (removing)
        ASSERT_TRUE(db.setNewPasswordWithOldPasswordError(QStringLiteral("Altes Passwort 1"),
                                                          QString(), nullptr));
      const QString store = db.databaseStoreFileURL().toLocalFile();
      const QFileInfo copy(CryptStoreFileSwap::rekeyedCopyPathFor(store));
      RefusedWrites refused{
          QFile::encodeName(QDir(copy.path()).canonicalPath() + '/' + copy.fileName())
              .toStdString(),
          c.errnum, c.atSync};
      refusedWrites = &refused;
      KvErrorPtr error;
      const bool changed = db.setNewPasswordWithOldPasswordError(
          removing ? QString() : QStringLiteral("Neues Passwort 1"),
          removing ? QStringLiteral("Altes Passwort 1") : QString(), &error);
      refusedWrites = nullptr;
      EXPECT_FALSE(changed);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->title(),
                kvp::tr(removing ? "_DB_PASSWORD_DELETE_FAILED" : "_DB_PASSWORD_CHANGED_FAILED"));
      const QString shown = kvp::tr(c.shown);
      const QString fallback = removing && c.errnum == EIO
                                   ? kvp::tr("_DB_PASSWORD_DELETE_FAILED_RESTORE_REASON")
                                   : shown;
      EXPECT_EQ(error->error_description().toStdString(), fallback.toStdString());
      EXPECT_EQ(db.isPasswordProtected(), removing);
      EXPECT_FALSE(copy.exists());
      EXPECT_EQ(entryCount(db), 1);
      // Room again: the change goes through.
      EXPECT_TRUE(db.setNewPasswordWithOldPasswordError(
          removing ? QString() : QStringLiteral("Neues Passwort 1"),
          removing ? QStringLiteral("Altes Passwort 1") : QString(), nullptr));
      EXPECT_EQ(db.isPasswordProtected(), !removing);
      db.closeDatabase();
    }
  }
}
