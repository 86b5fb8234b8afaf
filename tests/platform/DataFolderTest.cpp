#include "DataFolder.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include <cerrno>

using kvp::DataFolder;

namespace {

void write(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

// Every entry below `root` with its content (folders as "/").
QMap<QString, QByteArray> treeOf(const QString& root) {
  QMap<QString, QByteArray> entries;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo entry(it.next());
    QFile file(entry.filePath());
    entries.insert(
        QDir(root).relativeFilePath(entry.filePath()),
        entry.isDir() ? QByteArray("/") : (file.open(QIODevice::ReadOnly) ? file.readAll() : "?"));
  }
  return entries;
}

}  // namespace

// A link anywhere below the data folder where one of the program's folders belongs: opening
// refuses it, removing below it removes nothing, making replaces it by a folder. What it points
// to keeps every file. The data folder itself may be a link the user placed.
TEST(DataFolderTest, ALinkBelowTheDataFolderIsRefusedOrReplacedNeverFollowed) {
  const struct {
    const char* name;
    const char* link;    // relative to the data folder
    const char* folder;  // the folder used, relative to the data folder
  } cases[] = {
      {"the folder itself", "Merge", "Merge"},
      {"the folder above it", "Caches", "Caches/imgs"},
      {"two folders above it", "TempSync", "TempSync/Pkg.kvdb/Files"},
      {"beside the data folder", "../Group Containers", "../Group Containers/group/Accounts"},
  };
  const QString root = DataFolder::root();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(root).removeRecursively();
    QDir(QDir(root).filePath("../Group Containers")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(root));
    QTemporaryDir outside;
    const QString target = outside.filePath("docs");
    write(QDir(target).filePath("letter.txt"), "letter");
    write(QDir(target).filePath("imgs/logo"), "logo");
    write(QDir(target).filePath("Pkg.kvdb/Files/a"), "a");
    write(QDir(target).filePath("group/Accounts/b"), "b");
    const QMap<QString, QByteArray> before = treeOf(outside.path());
    const QString link = QDir::cleanPath(QDir(root).filePath(c.link));
    QDir().mkpath(QFileInfo(link).path());
    ASSERT_TRUE(QFile::link(target, link));
    const QString folder = QDir::cleanPath(QDir(root).filePath(c.folder));

    errno = 0;
    EXPECT_FALSE(DataFolder::opened(folder).isValid());
    EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
    EXPECT_TRUE(DataFolder::removeTree(QDir(folder).filePath("a")));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The link itself goes where it stands at the folder's own place.
    EXPECT_TRUE(DataFolder::removeTree(folder));
    EXPECT_EQ(treeOf(outside.path()), before);
    if (!QFileInfo(link).isSymLink()) ASSERT_TRUE(QFile::link(target, link));

    ASSERT_TRUE(DataFolder::made(folder));
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(DataFolder::opened(folder).isValid());
    EXPECT_EQ(treeOf(outside.path()), before);
  }
  QDir(root).removeRecursively();
  QDir(QDir(root).filePath("../Group Containers")).removeRecursively();
}

// The data folder reached through a link of the user's is used as it stands; so is a folder
// outside the data folder up to its last component, which is never followed.
TEST(DataFolderTest, TheDataFolderItselfAndFoldersOutsideItAreTakenAsTheyStand) {
  const QString root = DataFolder::root();
  QDir(root).removeRecursively();
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QFile::link(elsewhere.path(), root));
  EXPECT_TRUE(DataFolder::made(QDir(root).filePath("Merge")));
  EXPECT_TRUE(QFileInfo(elsewhere.filePath("Merge")).isDir());
  QFile::remove(root);

  QTemporaryDir place;
  QTemporaryDir outside;
  ASSERT_TRUE(QFile::link(place.path(), place.path() + "-link"));
  EXPECT_TRUE(DataFolder::made(place.path() + "-link/sub"));
  EXPECT_TRUE(QFileInfo(place.filePath("sub")).isDir());
  QFile::remove(place.path() + "-link");
  ASSERT_TRUE(QFile::link(outside.path(), place.filePath("last")));
  write(outside.filePath("kept"), "kept");
  EXPECT_FALSE(DataFolder::opened(place.filePath("last")).isValid());
  EXPECT_TRUE(DataFolder::removeTree(place.filePath("last/kept")));
  EXPECT_TRUE(QFileInfo::exists(outside.filePath("kept")));
}
