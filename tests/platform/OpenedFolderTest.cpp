#include "OpenedFolder.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <cerrno>
#include <sys/stat.h>

using kvp::OpenedFolder;

namespace {

void write(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

bool outsideIsWhole(const QString& outside) {
  QFile letter(QDir(outside).filePath("letter.txt"));
  QFile deep(QDir(outside).filePath("sub/deep.txt"));
  return letter.open(QIODevice::ReadOnly) && letter.readAll() == "letter" &&
         deep.open(QIODevice::ReadOnly) && deep.readAll() == "deep";
}

}  // namespace

// A removal goes as far as the tree itself: a link at its top, or anywhere below it, to a folder
// or a file elsewhere, goes as the link it is, and what it points to keeps every file.
TEST(OpenedFolderTest, ARemovedTreeTakesNothingALinkPointsTo) {
  const struct {
    const char* name;
    const char* link;  // where the link lies, relative to the tree; "" for the tree itself
    bool toFile;
  } cases[] = {
      {"the tree is a link to a folder", "", false},
      {"a link to a folder in the tree", "a/b/link", false},
      {"a link to a file in the tree", "a/link", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString outside = dir.filePath("outside");
    write(QDir(outside).filePath("letter.txt"), "letter");
    write(QDir(outside).filePath("sub/deep.txt"), "deep");
    const QString tree = dir.filePath("data/tree");
    QDir().mkpath(QFileInfo(tree).path());
    if (QByteArray(c.link).isEmpty()) {
      ASSERT_TRUE(QFile::link(outside, tree));
    } else {
      write(QDir(tree).filePath("a/b/file"), "mine");
      ASSERT_TRUE(QFile::link(c.toFile ? QDir(outside).filePath("letter.txt") : outside,
                              QDir(tree).filePath(c.link)));
    }
    EXPECT_TRUE(OpenedFolder::removeTreeAtPath(tree));
    EXPECT_FALSE(QFileInfo::exists(tree) || QFileInfo(tree).isSymLink());
    EXPECT_TRUE(outsideIsWhole(outside));
    // A second removal finds nothing to do.
    EXPECT_TRUE(OpenedFolder::removeTreeAtPath(tree));
  }
}

// Folders opened from an opened folder are never links, and names are single components.
TEST(OpenedFolderTest, FoldersBelowAreOpenedWithoutFollowingLinks) {
  QTemporaryDir dir;
  write(dir.filePath("outside/letter.txt"), "letter");
  write(dir.filePath("root/real/file"), "x");
  ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("root/link")));
  const OpenedFolder root = OpenedFolder::atPath(dir.filePath("root"));
  ASSERT_TRUE(root.isValid());
  EXPECT_TRUE(root.folder("real").isValid());
  EXPECT_FALSE(root.folder("link").isValid());
  EXPECT_FALSE(root.folderAtPath("link/anything", true).isValid());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("outside/anything")));
  EXPECT_EQ(root.kindOf("link"), OpenedFolder::Kind::Link);
  EXPECT_EQ(root.kindOf("real"), OpenedFolder::Kind::Folder);
  EXPECT_EQ(root.kindOf("missing"), OpenedFolder::Kind::Missing);
  for (const char* name : {"", ".", "..", "real/file"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(root.folder(name).isValid());
    EXPECT_EQ(errno, EINVAL);
    EXPECT_FALSE(root.removeTree(name));
  }
  // A folder swapped for a link after it was opened: what is done through the opened folder
  // stays in it.
  const OpenedFolder real = root.folder("real");
  ASSERT_TRUE(QDir().rename(dir.filePath("root/real"), dir.filePath("root/moved")));
  ASSERT_TRUE(QFile::link(dir.filePath("outside"), dir.filePath("root/real")));
  EXPECT_TRUE(real.removeContents());
  EXPECT_TRUE(QDir(dir.filePath("root/moved")).isEmpty());
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("outside/letter.txt")));
  EXPECT_TRUE(root.removeTree("real"));
  EXPECT_TRUE(QFileInfo::exists(dir.filePath("outside/letter.txt")));
}

// A folder's names are its own entries, a link among them by its own name: nothing it points to
// is listed. An invalid folder lists nothing.
TEST(OpenedFolderTest, EntryNamesListTheFolderItselfAndNotWhatALinkPointsTo) {
  QTemporaryDir dir;
  const QString outside = dir.filePath("outside");
  write(QDir(outside).filePath("letter.txt"), "letter");
  const QString folder = dir.filePath("data");
  write(QDir(folder).filePath("Ä file"), "mine");
  QDir().mkpath(QDir(folder).filePath("sub"));
  ASSERT_TRUE(QFile::link(outside, QDir(folder).filePath("link")));
  QStringList names = OpenedFolder::atPath(folder).entryNames();
  names.sort();
  EXPECT_EQ(names, QStringList({QStringLiteral("link"), QStringLiteral("sub"),
                                QString::fromUtf8("Ä file")}));
  EXPECT_TRUE(OpenedFolder().entryNames().isEmpty());
}

// A file written or copied into a folder replaces a link standing at its name (the link goes,
// what it points to keeps its bytes) and leaves no temporary file; a copy refuses a link as its
// source, so nothing a link points to is copied in.
TEST(OpenedFolderTest, WrittenAndCopiedFilesReplaceALinkAndNeverReadOne) {
  QTemporaryDir dir;
  const QString outside = dir.filePath("outside");
  write(QDir(outside).filePath("letter.txt"), "letter");
  write(QDir(outside).filePath("sub/deep.txt"), "deep");
  const QString folder = dir.filePath("package");
  QDir().mkpath(folder);
  ASSERT_TRUE(QFile::link(QDir(outside).filePath("letter.txt"), QDir(folder).filePath("data")));
  ASSERT_TRUE(QFile::link("../outside/sub/deep.txt", QDir(folder).filePath("preview.png")));
  const OpenedFolder package = OpenedFolder::atPath(folder);
  ASSERT_TRUE(package.writeFile("data", "new data"));
  write(QDir(folder).filePath("source"), "copied");
  ASSERT_TRUE(OpenedFolder::copyFile(package, "source", package, "preview.png"));
  EXPECT_TRUE(outsideIsWhole(outside));
  EXPECT_EQ(package.kindOf("data"), OpenedFolder::Kind::File);
  EXPECT_EQ(package.kindOf("preview.png"), OpenedFolder::Kind::File);
  QFile data(QDir(folder).filePath("data"));
  ASSERT_TRUE(data.open(QIODevice::ReadOnly));
  EXPECT_EQ(data.readAll(), "new data");
  QFile preview(QDir(folder).filePath("preview.png"));
  ASSERT_TRUE(preview.open(QIODevice::ReadOnly));
  EXPECT_EQ(preview.readAll(), "copied");
  struct stat st {};
  ASSERT_TRUE(package.statOf("data", &st));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(QFile::link(QDir(outside).filePath("letter.txt"), QDir(folder).filePath("linked")));
  EXPECT_FALSE(OpenedFolder::copyFile(package, "linked", package, "copy"));
  EXPECT_EQ(errno, ELOOP);
  EXPECT_EQ(package.kindOf("copy"), OpenedFolder::Kind::Missing);
  QStringList names = package.entryNames();
  names.sort();
  EXPECT_EQ(names, QStringList({"data", "linked", "preview.png", "source"}));
}
