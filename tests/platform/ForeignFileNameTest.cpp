#include "ForeignFileName.h"

#include <QtCore/QDir>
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
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_TRUE(QFileInfo(QDir(dir.path()).absoluteFilePath(mapped)).isDir());
  }
  EXPECT_TRUE(ForeignFileName::joined(QString(), "x").isEmpty());
}

TEST(ForeignFileName, RelativePathsJoinComponentByComponent) {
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

}  // namespace
