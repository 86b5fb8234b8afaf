#include "ReadOnlyFile.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <cerrno>

// A file read by path is opened on a descriptor with no name: closed, it cannot be opened again
// for writing, not even through its QIODevice base where no call names QFile. A mode that writes
// is refused, and a failure says why.
TEST(ReadOnlyFileTest, AFileOpenedForReadingCannotBeOpenedAgainToWrite) {
  QTemporaryDir dir;
  const QString path = dir.filePath("notes.txt");
  {
    QFile seed(path);
    ASSERT_TRUE(seed.open(QIODevice::WriteOnly));
    seed.write("line\r\n");
  }
  QFile file;
  ASSERT_TRUE(kvp::openReadOnly(file, path, QIODevice::Text));
  EXPECT_EQ(file.readAll(), "line\n");
  EXPECT_TRUE(file.fileName().isEmpty());
  file.close();
  QIODevice& device = file;
  EXPECT_FALSE(device.open(QIODevice::WriteOnly));
  EXPECT_FALSE(file.open(QIODevice::ReadWrite | QIODevice::Truncate));
  QFile check(path);
  ASSERT_TRUE(check.open(QIODevice::ReadOnly));
  EXPECT_EQ(check.readAll(), "line\r\n");

  for (const QIODevice::OpenMode writing :
       {QIODevice::OpenMode(QIODevice::WriteOnly), QIODevice::OpenMode(QIODevice::Append),
        QIODevice::OpenMode(QIODevice::Truncate)}) {
    QFile refused;
    errno = 0;
    EXPECT_FALSE(kvp::openReadOnly(refused, path, writing));
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(refused.isOpen());
  }
  QFile missing;
  EXPECT_FALSE(kvp::openReadOnly(missing, dir.filePath("missing.txt")));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(missing.error(), QFileDevice::OpenError);
  EXPECT_TRUE(missing.fileName().isEmpty());
}
