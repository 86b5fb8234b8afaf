#include "KvCFileSetReplacement.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray contentOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void write(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

// A package with a key file, a store and (new only) sync metadata.
struct Fixture {
  QTemporaryDir dir;
  QString package = dir.filePath("db.kvdb");
  QString incoming = dir.filePath("incoming");
  QString aside = dir.filePath("TempSync/SetAside");
  QStringList names{"Encrypted/temp.kvk", "store.kvcryptdata", "syncMetadata.kvmetadata"};
  QList<QPair<QString, QString>> moves;

  Fixture() {
    for (const QString& name : names) {
      write(QDir(incoming).filePath(name), "new " + name.toUtf8());
      moves << qMakePair(QDir(incoming).filePath(name), QDir(package).filePath(name));
    }
    // The old package has no sync metadata yet.
    write(QDir(package).filePath(names[0]), "old key");
    write(QDir(package).filePath(names[1]), "old store");
  }
  bool allOld() const {
    return contentOf(QDir(package).filePath(names[0])) == "old key" &&
           contentOf(QDir(package).filePath(names[1])) == "old store" &&
           !QFileInfo::exists(QDir(package).filePath(names[2]));
  }
  bool allNew() const {
    for (const QString& name : names)
      if (contentOf(QDir(package).filePath(name)) != "new " + name.toUtf8()) return false;
    return true;
  }
};

}  // namespace

// The targets are all old or all new, whether the replacement fails, succeeds or the process
// ends at any of its targets (the next start rolls back what was left).
TEST(KvCFileSetReplacementTest, TargetsAreAllOldOrAllNew) {
  for (const bool moveSources : {true, false}) {
    SCOPED_TRACE(moveSources ? "moved" : "copied");
    {
      Fixture f;
      EXPECT_TRUE(KvCFileSetReplacement::replace(f.moves, f.aside, moveSources));
      EXPECT_TRUE(f.allNew());
      EXPECT_FALSE(QFileInfo::exists(f.aside));
    }
    for (int failing = 0; failing < 3; ++failing) {
      Fixture f;
      const QString name = QFileInfo(f.names[failing]).fileName();
      EXPECT_FALSE(KvCFileSetReplacement::replace(
          f.moves, f.aside, moveSources, [&](const QString& target) { return target == name; }));
      EXPECT_TRUE(f.allOld()) << failing;
      EXPECT_FALSE(QFileInfo::exists(f.aside));
    }
    for (int ending = 0; ending < 3; ++ending) {
      Fixture f;
      const QString name = QFileInfo(f.names[ending]).fileName();
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        KvCFileSetReplacement::replace(f.moves, f.aside, moveSources, [&](const QString& target) {
          if (target == name) _exit(86);
          return false;
        });
        _exit(0);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      ASSERT_EQ(WEXITSTATUS(status), 86);
      EXPECT_FALSE(f.allOld() && ending > 0) << "the process ended before any take-over";
      EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside));
      EXPECT_TRUE(f.allOld()) << ending;
      EXPECT_FALSE(QFileInfo::exists(f.aside));
    }
  }
}

// An aside folder without a journal (the process ended while keeping the old files) changes
// nothing when it is cleared.
TEST(KvCFileSetReplacementTest, AsideWithoutJournalLeavesTargets) {
  Fixture f;
  write(QDir(f.aside).filePath("0"), "stray");
  EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside));
  EXPECT_TRUE(f.allOld());
  EXPECT_FALSE(QFileInfo::exists(f.aside));
  EXPECT_TRUE(KvCFileSetReplacement::rollBackInterrupted(f.aside));
}
