#include "OpenedFolder.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>

#include <cerrno>
#include <unistd.h>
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

// Reading from a folder the program did not make: a link where a file or a folder is read, at
// the package itself or anywhere below it, is refused and named, never followed, and a copy
// leaves either the whole file or nothing (no temporary) in its place.
TEST(OpenedFolderTest, ReadsAndCopiesFromAFolderFromElsewhereNeverFollowALink) {
  QTemporaryDir dir;
  const QString outside = dir.filePath("outside");
  write(QDir(outside).filePath("letter.txt"), "letter");
  write(QDir(outside).filePath("sub/deep.txt"), "deep");
  const QString package = dir.filePath("arrived/pkg");
  write(QDir(package).filePath("files/mine.txt"), "mine");
  ASSERT_TRUE(QFile::link(QDir(outside).filePath("letter.txt"),
                          QDir(package).filePath("files/linked.txt")));
  ASSERT_TRUE(QFile::link(outside, QDir(package).filePath("linkedFolder")));
  ASSERT_TRUE(QFile::link(package, dir.filePath("arrived/linkedPackage")));
  const QString into = dir.filePath("into");
  QDir().mkpath(into);
  const OpenedFolder target = OpenedFolder::atPath(into);

  const struct {
    const char* name;
    QString root;
    const char* relative;
    const char* file;
    const char* link;  // the link named, relative to the folder holding the package; "" for none
  } cases[] = {
      {"a plain file", package, "files", "mine.txt", ""},
      {"a file that is a link", package, "files", "linked.txt", ""},
      {"a folder that is a link", package, "linkedFolder", "letter.txt", "pkg/linkedFolder"},
      {"a folder below a link", package, "linkedFolder/sub", "deep.txt", "pkg/linkedFolder"},
      {"a package that is a link", dir.filePath("arrived/linkedPackage"), "files", "mine.txt",
       "linkedPackage"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QString link;
    const OpenedFolder folder = OpenedFolder::openedInside(c.root, c.relative, false, &link);
    const bool linkOnTheWay = QByteArray(c.link).size() > 0;
    EXPECT_EQ(folder.isValid(), !linkOnTheWay);
    EXPECT_EQ(link, linkOnTheWay ? dir.filePath("arrived/") + c.link : QString());
    if (!folder.isValid()) continue;
    const bool plain = QByteArray(c.file) == "mine.txt";
    QStringList links;
    EXPECT_EQ(folder.fileNames(&links).contains(c.file), plain);
    EXPECT_EQ(links.contains(c.file), !plain);
    const int fd = folder.openFileForReading(c.file);
    const int failure = errno;
    EXPECT_EQ(fd >= 0, plain);
    if (fd >= 0) ::close(fd);
    if (!plain) EXPECT_EQ(failure, ELOOP);
    for (const bool replace : {false, true}) {
      SCOPED_TRACE(replace);
      QFile::remove(QDir(into).filePath("copy.txt"));
      EXPECT_EQ(OpenedFolder::copyFile(folder, c.file, target, "copy.txt", replace), plain);
      EXPECT_EQ(QDir(into).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                plain ? QStringList{"copy.txt"} : QStringList());
    }
  }
  // Without `replace` an entry in the place stays; with it, a link there goes, not its target.
  ASSERT_TRUE(QFile::link(QDir(outside).filePath("letter.txt"), QDir(into).filePath("copy.txt")));
  const OpenedFolder files = OpenedFolder::openedInside(package, "files");
  const bool copiedOver = OpenedFolder::copyFile(files, "mine.txt", target, "copy.txt");
  const int failure = errno;
  EXPECT_FALSE(copiedOver);
  EXPECT_EQ(failure, EEXIST);
  EXPECT_FALSE(OpenedFolder::renameNoReplace(files, "mine.txt", target, "copy.txt"));
  EXPECT_TRUE(OpenedFolder::copyFile(files, "mine.txt", target, "copy.txt", true));
  EXPECT_FALSE(QFileInfo(QDir(into).filePath("copy.txt")).isSymLink());
  EXPECT_TRUE(outsideIsWhole(outside));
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
  ASSERT_TRUE(OpenedFolder::copyFile(package, "source", package, "preview.png", true));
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
