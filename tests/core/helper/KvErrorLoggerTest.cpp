/*
 * Exercises the error log in temporary folders: which old files are kept, how files are named and
 * ordered, and when entries reach the disk. Tests report through KvError without naming a logger,
 * and the entries go to the shared logger, which is the one constructed last. A logger starts
 * switched off and gets a file only once it is enabled.
 */
#include "KvError.h"
#include "KvErrorLogger.h"
#include "TestEnvironment.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Opening for writing empties an existing file. A failed assertion leaves only this helper, not
// the calling test.
void touch(const QString& path, const QByteArray& content = QByteArray()) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(content);
}

// Builds the name the logger uses: prefix, time to the minute, then a counter that separates files
// of the same minute.
QString logName(const QDateTime& time, int counter) {
  return KvErrorLogger::kLogFilePrefix + time.toString("yyyy_MM_dd_HH_mm") +
         QStringLiteral("_%1").arg(counter);
}

// A file that cannot be opened reads as empty text.
QString readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class KvErrorLoggerTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  QString currentFile(const KvErrorLogger& logger) const {
    return path(logger.currentLogFileName());
  }
  QTemporaryDir dir;
};

TEST_F(KvErrorLoggerTest, PruningKeepsTheNewestLogFilesOnly) {
  const struct {
    int files;
    int expectedRemaining;
  } cases[] = {{60, 49}, {49, 49}, {50, 49}, {3, 3}};
  for (const auto& c : cases) {
    // A fresh folder for each case, so files of the previous one are not counted.
    QTemporaryDir folder;
    const QDateTime base(QDate(2015, 3, 1), QTime(14, 0));
    for (int i = 0; i < c.files; ++i)
      touch(QDir(folder.path()).filePath(logName(base.addSecs(60 * i), 1)));
    touch(QDir(folder.path()).filePath("notes.txt"));  // not a log file: never removed
    // Constructing the logger is what prunes; it need not be enabled.
    KvErrorLogger logger(folder.path());
    const QStringList names = QDir(folder.path()).entryList(QDir::Files);
    EXPECT_EQ(names.size(), c.expectedRemaining + 1) << c.files;
    EXPECT_TRUE(names.contains("notes.txt"));
    // The oldest ones went.
    if (c.files > c.expectedRemaining) {
      // With 60 files, 11 have to go: index 60 - 49 - 1 = 10 is the newest one removed and index
      // 11 the oldest one kept.
      EXPECT_FALSE(
          names.contains(logName(base.addSecs(60 * (c.files - c.expectedRemaining - 1)), 1)));
      EXPECT_TRUE(names.contains(logName(base.addSecs(60 * (c.files - c.expectedRemaining)), 1)));
    }
  }
}

TEST_F(KvErrorLoggerTest, ListingIsATotalOrder) {
  const QDateTime t(QDate(2016, 1, 2), QTime(3, 4));
  const QStringList names{logName(t, 1),
                          logName(t, 2),
                          logName(t.addSecs(-60), 1),
                          "kvin_error_log_garbage",
                          "other",
                          logName(t.addSecs(60), 9)};
  for (const QString& n : names) touch(path(n));
  KvErrorLogger logger(dir.path());
  QStringList listed;
  for (const QString& p : logger.errorLogFiles()) listed.append(QFileInfo(p).fileName());
  // Newest first, and within a minute the higher counter first. Names without a readable time come
  // last, in descending order.
  EXPECT_EQ(listed, (QStringList{logName(t.addSecs(60), 9), logName(t, 2), logName(t, 1),
                                 logName(t.addSecs(-60), 1), "other", "kvin_error_log_garbage"}));
}

TEST_F(KvErrorLoggerTest, SwitchedOffLoggerDropsEntries) {
  KvErrorLogger logger(dir.path());
  EXPECT_FALSE(logger.enabled());
  KvError::errorWithTitleDescription("E", "dropped");
  EXPECT_EQ(logger.queuedEntryCount(), 0);
  EXPECT_TRUE(logger.currentLogFileName().isEmpty());
  EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(KvErrorLoggerTest, NewFilesAreOwnerOnlyAndTruncated) {
  KvErrorLogger logger(dir.path());
  const QString name = logger.createNewFileName();  // uses counter 1
  EXPECT_TRUE(name.endsWith("_1"));
  // Prefix of 15 characters, 16 for the time, 2 for "_1".
  EXPECT_EQ(name.size(), 15 + 16 + 2);
  // An old file of the name the next session will use, with longer content.
  const QString next = name.left(name.size() - 1) + "2";
  // Longer than the new entry, so leftovers would show if the file were not truncated.
  touch(path(next), QByteArray(5000, 'x'));
  ::chmod(QFile::encodeName(path(next)).constData(), 0644);
  logger.setEnabled(true);
  // Names contain the minute, so the prepared file only matches if the clock has not moved on.
  if (logger.currentLogFileName() != next)
    GTEST_SKIP() << "the minute changed between the two names";
  KvError::errorWithTitleDescription("E", "fresh");
  const QString text = readAll(path(next));
  EXPECT_TRUE(text.startsWith("\n\n---- ERROR"));
  EXPECT_FALSE(text.contains("xxx"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path(next)).constData(), &st), 0);
  // The file existed with 0644, so the mode must be tightened on old files too.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Switching off and on again starts a new file under the next counter.
  logger.setEnabled(false);
  EXPECT_TRUE(logger.currentLogFileName().isEmpty());
  logger.setEnabled(true);
  EXPECT_TRUE(logger.currentLogFileName().endsWith("_3"));
}

TEST_F(KvErrorLoggerTest, WarningsWaitForTheDelayedWriteOrTheNextError) {
  KvErrorLogger logger(dir.path());
  logger.setEnabled(true);
  KvError::warningWithTitleDescription("W1", "first");
  KvError::warningWithTitleDescription("W2", "second");
  // Warnings are only queued; the error below writes the queue first and then itself, keeping the
  // order.
  EXPECT_EQ(logger.queuedEntryCount(), 2);
  EXPECT_TRUE(readAll(currentFile(logger)).isEmpty());
  KvError::errorWithTitleDescription("E", "third");
  const QString text = readAll(currentFile(logger));
  EXPECT_LT(text.indexOf("first"), text.indexOf("second"));
  EXPECT_LT(text.indexOf("second"), text.indexOf("third"));
  EXPECT_EQ(logger.queuedEntryCount(), 0);

  // A warning alone is written by the timer, also when it came from another thread.
  std::unique_ptr<QThread> worker(
      QThread::create([] { KvError::informationWithTitleDescription("I", "from a worker"); }));
  worker->start();
  // The entry has been reported before polling begins, so only the delayed write is waited for.
  worker->wait();
  EXPECT_TRUE(
      kvtest::waitUntil([&] { return readAll(currentFile(logger)).contains("from a worker"); }));
}

TEST_F(KvErrorLoggerTest, SharedLoggerIsTheLastMadeAndClearedOnDestruction) {
  {
    KvErrorLogger first(dir.path());
    {
      KvErrorLogger second(dir.path());
      EXPECT_EQ(KvErrorLogger::sharedLogger(), &second);
    }
    // The pointer is cleared and does not go back to the first logger, although that one still
    // exists.
    EXPECT_EQ(KvErrorLogger::sharedLogger(), nullptr);
  }
  KvError::errorWithTitleDescription("E", "no logger");  // must not crash
}

}  // namespace
