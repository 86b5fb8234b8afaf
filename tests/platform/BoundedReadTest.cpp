// Reading up to a limit: the bytes a file, a device without an end and a pipe give, and a buffer
// that grows with what is read instead of starting at the limit.
#include "BoundedRead.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr qint64 kLimit = 8 * 1024 * 1024 + 1;

QString writtenFile(const QTemporaryDir& dir, const QByteArray& bytes) {
  const QString path = dir.filePath(QStringLiteral("data.bin"));
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  EXPECT_EQ(file.write(bytes), bytes.size());
  return path;
}

TEST(BoundedReadTest, FilesGiveTheirBytesUpToTheLimitInABufferOfTheirSize) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const struct Case {
    const char* name;
    qsizetype size;
    qint64 limit;
    qint64 skipped;  // read before, as a caller that looked at a header first
  } cases[] = {
      {"empty", 0, kLimit, 0},
      {"small icon", 2000, kLimit, 0},
      {"several chunks", 300 * 1024 + 7, kLimit, 0},
      {"exactly the limit", 5000, 5000, 0},
      {"over the limit", 5001, 5000, 0},
      {"after a header", 4000, kLimit, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes(c.size, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 31 % 251);
    QFile file(writtenFile(dir, bytes));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    if (c.skipped) ASSERT_EQ(file.read(c.skipped).size(), c.skipped);
    const QByteArray read = kvp::BoundedRead::atMost(file, c.limit);
    const QByteArray expected = bytes.mid(c.skipped, qsizetype(c.limit));
    EXPECT_EQ(read, expected);
    // The buffer holds what was read, not the limit (a small icon read with a limit of 8 MB
    // took a block of 8 MB).
    EXPECT_LE(read.capacity(), expected.size() + 64 * 1024);
  }
}

TEST(BoundedReadTest, DevicesWithoutAnEndStopAtTheLimit) {
  QFile zero(QStringLiteral("/dev/zero"));
  ASSERT_TRUE(zero.open(QIODevice::ReadOnly));
  const QByteArray read = kvp::BoundedRead::atMost(zero, 200 * 1024 + 3);
  EXPECT_EQ(read, QByteArray(200 * 1024 + 3, '\0'));

  QProcess writer;
  writer.start(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), QStringLiteral("printf 'first '; printf last")});
  ASSERT_TRUE(writer.waitForStarted());
  ASSERT_TRUE(writer.waitForFinished());
  EXPECT_EQ(kvp::BoundedRead::atMost(writer, kLimit), QByteArray("first last"));
}

}  // namespace
