/*
 * Checks how kvp::ForeignFileName deals with names and relative paths that come from elsewhere. A
 * single name is either accepted and joined to a folder, or refused with an empty string, and
 * mapped() turns a refused name into one that is accepted. Paths are joined component by
 * component, and joinedPathInside additionally follows links on disk to see whether the folder of
 * the target still lies within the base. The tests create real folders and links in a temporary
 * directory, because the last check depends on them.
 */
#include "ForeignFileName.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kvp::ForeignFileName;

// Hostile names from peers, packages and rows, with what joining and mapping make of them.
struct Row {
  const char* name;
  bool acceptable;
  const char* mapped;
};
// Offending characters are replaced one for one, so ":/icons/x.png" starts with two underscores. A
// colon matters only in front, where Qt takes the path for a resource: "a:b" stays, and "::"
// becomes "_:". Dots matter only when they are the whole name, so "../x" keeps them, while an
// empty name, "." and ".." all become "_".
const Row kRows[] = {
    {"statement.csv", true, "statement.csv"},
    {"Konto 1 (2).kvdb", true, "Konto 1 (2).kvdb"},
    {".hidden", true, ".hidden"},
    {"a:b", true, "a:b"},
    {"...", true, "..."},
    {"", false, "_"},
    {".", false, "_"},
    {"..", false, "_"},
    {":name.kvdb", false, "_name.kvdb"},
    {":/icons/x.png", false, "__icons_x.png"},
    {"::", false, "_:"},
    {"a/b", false, "a_b"},
    {"/etc/passwd", false, "_etc_passwd"},
    {"../x", false, ".._x"},
    {"a\\b", false, "a_b"},
    {"line\nbreak", false, "line_break"},
    {"tab\there", false, "tab_here"},
    {"del\x7f", false, "del_"},
    {"nul\x01", false, "nul_"},
};

TEST(ForeignFileName, HostileNamesAreRefusedOrMappedAndJoinStaysInTheFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  for (const Row& row : kRows) {
    const QString name = QString::fromUtf8(row.name);
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(ForeignFileName::isAcceptable(name), row.acceptable);
    const QString joined = ForeignFileName::joined(dir.path(), name);
    EXPECT_EQ(joined.isEmpty(), !row.acceptable);
    if (row.acceptable) {
      EXPECT_EQ(QFileInfo(joined).dir().absolutePath(), QDir(dir.path()).absolutePath());
      EXPECT_EQ(QFileInfo(joined).fileName(), name);
    }
    const QString mapped = ForeignFileName::mapped(name);
    EXPECT_EQ(mapped, QString::fromUtf8(row.mapped));
    EXPECT_TRUE(ForeignFileName::isAcceptable(mapped));
    // Where the mapped name lands on disk: in the folder, never in the working folder.
    const QString path = ForeignFileName::joined(dir.path(), mapped);
    // Several rows map to "_", which works because mkpath also succeeds for a folder that already
    // exists. The lookup below goes through absoluteFilePath, which returns a name it takes for
    // absolute without the folder, so a leading colon left in place would show up here.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_TRUE(QFileInfo(QDir(dir.path()).absoluteFilePath(mapped)).isDir());
  }
  EXPECT_TRUE(ForeignFileName::joined(QString(), "x").isEmpty());
}

TEST(ForeignFileName, RelativePathsJoinComponentByComponent) {
  // Empty components are skipped, so a leading slash does not make the path absolute. One
  // unacceptable component refuses the whole path, and a path without components gives an empty
  // result as well.
  const struct {
    const char* path;
    const char* joined;
  } cases[] = {
      {"a/b/c", "/base/a/b/c"},
      {"/a//b/", "/base/a/b"},
      {"a/../b", ""},
      {"a/:b", ""},
      {":a/b", ""},
      {"a/./b", ""},
      {"", ""},
      {"/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ForeignFileName::joinedPath("/base", QString::fromUtf8(c.path)),
              QString::fromUtf8(c.joined));
  }
}

// A package (from another device, a copy, a damaged journal's folder) may hold links: a path
// whose folder leads outside through one is refused, while a link as the last component stays
// the link itself for whoever removes or renames it.
TEST(ForeignFileName, PathsInsideAFolderAreCheckedOnTheirResolvedFolder) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString package = dir.filePath("db.kvdb");
  const QString outside = dir.filePath("outside");
  ASSERT_TRUE(QDir().mkpath(QDir(package).filePath("sub/deeper")));
  ASSERT_TRUE(QDir().mkpath(outside));
  {
    QFile victim(QDir(outside).filePath("victim.txt"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
  }
  // The links lead outside (out, file, up), back inside (in, sub/back) or nowhere (dangling). The
  // relative ones resolve from the folder that holds them: sub/back is the package itself, while
  // up is the folder above it.
  ASSERT_TRUE(QFile::link(outside, QDir(package).filePath("out")));
  ASSERT_TRUE(QFile::link(QDir(outside).filePath("victim.txt"), QDir(package).filePath("file")));
  ASSERT_TRUE(QFile::link(QDir(package).filePath("sub"), QDir(package).filePath("in")));
  ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), QDir(package).filePath("dangling")));
  ASSERT_TRUE(QFile::link("..", QDir(package).filePath("sub/back")));
  ASSERT_TRUE(QFile::link("..", QDir(package).filePath("up")));
  ASSERT_TRUE(QFile::link(package, dir.filePath("package link")));
  const struct {
    const char* path;
    bool kept;
  } cases[] = {
      {"store", true},
      {"sub/deeper/store", true},
      {"new/folders/store", true},
      {"out", true},
      {"file", true},
      {"in/store", true},
      {"sub/back/store", true},
      {"sub/back/in/store", true},
      {"out/victim.txt", false},
      {"out/new/store", false},
      {"in/back/out/victim.txt", false},
      {"up/store", false},
      {"up/outside/victim.txt", false},
      {"dangling/store", false},
  };
  // The base may itself be reached through a link or end in a slash; neither may change a verdict.
  for (const QString& folder : {package, dir.filePath("package link"), package + "/"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(folder.toStdString() + " + " + c.path);
      const QString joined = ForeignFileName::joinedPathInside(folder, QString::fromUtf8(c.path));
      // A kept path comes back as plainly joined, not resolved, so a link along it is still there.
      // For a refused one, take in/back/out/victim.txt: in leads to sub, back to the package, and
      // out leaves it.
      EXPECT_EQ(joined, c.kept ? ForeignFileName::joinedPath(folder, QString::fromUtf8(c.path))
                               : QString());
    }
  }
  // A base folder that does not exist yet is no reason to refuse, but an empty one is.
  EXPECT_TRUE(ForeignFileName::joinedPathInside(dir.filePath("no package"), "store").size() > 0);
  EXPECT_TRUE(ForeignFileName::joinedPathInside(QString(), "store").isEmpty());
}

}  // namespace
