#include "DataFolder.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>

#include <cerrno>
#include <utility>

#include <unistd.h>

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

// A package's folders reached from the package: a link at one of them, or on the way, is refused
// (or replaced when the folder is made) and reported once each time with where it pointed; the
// removal, move and copy by path take nothing through it, and a path outside the package is
// refused. What the links point to keeps every entry.
TEST(DataFolderTest, APackagesFoldersAreReachedFromItWithNoLinkFollowed) {
  QTemporaryDir dir;
  const QString outside = dir.filePath("Documents");
  write(QDir(outside).filePath("CV.odt"), "cv");
  write(QDir(outside).filePath("notes.txt"), "notes");
  const QMap<QString, QByteArray> before = treeOf(outside);
  const QString package = dir.filePath("Household.kvdb");
  write(QDir(package).filePath("Encrypted/store"), "store");
  ASSERT_TRUE(QFile::link(outside, QDir(package).filePath("MediaObjects")));
  ASSERT_TRUE(QFile::link("../../Documents", QDir(package).filePath("Encrypted/MediaObjects")));
  struct Report {
    QString path, target;
    bool replaced;
  };
  QList<Report> reports;
  DataFolder::setLinkReporter([&](const QString& path, const QString& target, bool replaced) {
    reports.append({path, target, replaced});
  });
  const QString media = QDir(package).filePath("MediaObjects");
  const QString encryptedMedia = QDir(package).filePath("Encrypted/MediaObjects");
  EXPECT_FALSE(DataFolder::openedBelow(package, media).isValid());
  EXPECT_TRUE(errno == ELOOP || errno == ENOTDIR) << errno;
  EXPECT_TRUE(DataFolder::removeFileBelow(package, QDir(media).filePath("CV.odt")));
  EXPECT_FALSE(DataFolder::openedBelow(package, QDir(encryptedMedia).filePath("x")).isValid());
  EXPECT_FALSE(DataFolder::openedBelow(package, dir.filePath("elsewhere")).isValid());
  EXPECT_EQ(errno, EXDEV);
  EXPECT_EQ(treeOf(outside), before);
  ASSERT_GE(reports.size(), 3);
  EXPECT_EQ(reports[0].path, media);
  EXPECT_EQ(reports[0].target, outside);
  EXPECT_FALSE(reports[0].replaced);
  // Made: the link goes, the folder is the package's own.
  reports.clear();
  const kvp::OpenedFolder made = DataFolder::openedBelow(package, encryptedMedia, true);
  ASSERT_TRUE(made.isValid());
  EXPECT_TRUE(made.writeFile("scan.crypt", "scan"));
  EXPECT_TRUE(QFileInfo(encryptedMedia).isDir() && !QFileInfo(encryptedMedia).isSymLink());
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0].path, encryptedMedia);
  EXPECT_EQ(reports[0].target, outside);
  EXPECT_TRUE(reports[0].replaced);
  DataFolder::setLinkReporter(nullptr);
  // By path, outside the data folder: the folder holding the name as it stands, the name itself
  // never followed.
  const QString letter = QDir(package).filePath("letter");
  ASSERT_TRUE(QFile::link(QDir(outside).filePath("notes.txt"), letter));
  EXPECT_TRUE(DataFolder::copyFile(QDir(package).filePath("Encrypted/store"), letter));
  EXPECT_FALSE(DataFolder::copyFile(QDir(media).filePath("notes.txt"), letter + "2"));
  EXPECT_TRUE(DataFolder::rename(letter, QDir(package).filePath("moved")));
  EXPECT_TRUE(DataFolder::removeFile(QDir(package).filePath("moved")));
  EXPECT_FALSE(DataFolder::removeFile(QDir(package).filePath("Encrypted")));
  EXPECT_EQ(errno, EISDIR);
  EXPECT_EQ(treeOf(outside), before);
}

// Writing, making and restricting a file by path take the name as the entry itself, for each
// kind of link standing there: a write replaces the link (and names it), a new file and a change
// of mode refuse it. What the links point to, or would point to, stays as it was.
TEST(DataFolderTest, AFileIsWrittenMadeOrRestrictedAtItsPlaceNeverThroughALink) {
  QTemporaryDir dir;
  const QString outside = dir.filePath("Documents");
  write(QDir(outside).filePath("CV.odt"), "cv");
  ASSERT_TRUE(QFile::setPermissions(QDir(outside).filePath("CV.odt"),
                                    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
  const QString package = dir.filePath("Household.kvdb");
  ASSERT_TRUE(QDir().mkpath(QDir(package).filePath("AccountImages")));
  write(QDir(package).filePath("inner.png"), "inner");
  const struct {
    const char* name;
    QString target;  // what the link at the file's place points to
  } kinds[] = {
      {"absolute", QDir(outside).filePath("CV.odt")},
      {"relative", "../../Documents/CV.odt"},
      {"dangling", "../../Documents/autostart.desktop"},
      {"a chain of two", QDir(package).filePath("AccountImages/chain")},
      {"a link to a link inside the package", "../inner-link"},
  };
  ASSERT_TRUE(
      QFile::link(QDir(outside).filePath("CV.odt"), QDir(package).filePath("AccountImages/chain")));
  ASSERT_TRUE(QFile::link("inner.png", QDir(package).filePath("inner-link")));
  const QMap<QString, QByteArray> before = treeOf(outside);
  const QFile::Permissions mode = QFileInfo(QDir(outside).filePath("CV.odt")).permissions();
  QStringList reported;
  DataFolder::setLinkReporter(
      [&](const QString& path, const QString&, bool) { reported.append(path); });
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const QString place = QDir(package).filePath("AccountImages/a.png");
    const auto plant = [&] {
      DataFolder::removeFile(place);
      ASSERT_TRUE(QFile::link(kind.target, place));
    };
    plant();
    errno = 0;
    EXPECT_EQ(DataFolder::createFile(place), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(DataFolder::makeFolder(place));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(DataFolder::restrictToOwner(place));
    EXPECT_EQ(errno, ELOOP);
    reported.clear();
    EXPECT_TRUE(DataFolder::writeFile(place, "picture"));
    EXPECT_EQ(reported, QStringList{place});
    const QFileInfo written(place);
    EXPECT_TRUE(written.isFile() && !written.isSymLink());
    EXPECT_EQ(written.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    EXPECT_EQ(treeOf(outside), before);
    EXPECT_EQ(QFileInfo(QDir(outside).filePath("CV.odt")).permissions(), mode);
    QFile inner(QDir(package).filePath("inner.png"));
    ASSERT_TRUE(inner.open(QIODevice::ReadOnly));
    EXPECT_EQ(inner.readAll(), "inner");
  }
  DataFolder::setLinkReporter(nullptr);
  // A plain file: made once (never over an entry), restricted to its owner.
  const QString fresh = QDir(package).filePath("AccountImages/new.png");
  const int fd = DataFolder::createFile(fresh);
  ASSERT_GE(fd, 0);
  ::close(fd);
  EXPECT_EQ(DataFolder::createFile(fresh), -1);
  ASSERT_TRUE(
      QFile::setPermissions(fresh, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
  EXPECT_TRUE(DataFolder::restrictToOwner(fresh));
  EXPECT_EQ(QFileInfo(fresh).permissions() & QFile::ReadOther, QFile::Permissions());
  const QString folder = QDir(package).filePath("MediaObjects");
  EXPECT_TRUE(DataFolder::makeFolder(folder));
  EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther),
            QFile::Permissions());
  EXPECT_FALSE(DataFolder::makeFolder(folder));
  EXPECT_EQ(errno, EEXIST);
}

// A link where one of the program's files belongs, of every kind (to a file, relative, dangling,
// through a second link): reading refuses it and names it, writing replaces the link by the file
// and names it, and neither the file it points to nor its place changes; nothing appears where a
// dangling one points.
TEST(DataFolderTest, ALinkAtAFilesPlaceIsNeitherReadNorWrittenThrough) {
  const QString root = DataFolder::root();
  QDir(root).removeRecursively();
  const QString folder = QDir(root).filePath("Kavaro4/A.kvdb/AccountImages");
  ASSERT_TRUE(QDir().mkpath(folder));
  QTemporaryDir outside;
  const QString cv = outside.filePath("CV.odt");
  write(cv, "curriculum");
  ASSERT_TRUE(QFile::link(cv, outside.filePath("hop")));
  QList<std::pair<QString, bool>> told;
  DataFolder::setLinkReporter([&told](const QString& path, const QString&, bool replaced) {
    told.append({path, replaced});
  });
  const struct {
    const char* name;
    QString target;
  } cases[] = {
      {"absolute", cv},
      {"relative", QDir(folder).relativeFilePath(cv)},
      {"dangling", outside.filePath("absent.png")},
      {"a chain of two", outside.filePath("hop")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QMap<QString, QByteArray> before = treeOf(outside.path());
    const QString place = QDir(folder).filePath("picture.png");
    QFile::remove(place);
    ASSERT_TRUE(QFile::link(c.target, place));
    told.clear();
    QByteArray read;
    errno = 0;
    EXPECT_FALSE(DataFolder::readFile(place, &read));
    EXPECT_EQ(errno, ELOOP);
    EXPECT_TRUE(read.isEmpty());
    EXPECT_EQ(DataFolder::kindOf(place), kvp::OpenedFolder::Kind::Link);
    EXPECT_TRUE(DataFolder::writeFile(place, "png bytes"));
    EXPECT_EQ(DataFolder::kindOf(place), kvp::OpenedFolder::Kind::File);
    ASSERT_TRUE(DataFolder::readFile(place, &read));
    EXPECT_EQ(read, "png bytes");
    EXPECT_EQ(treeOf(outside.path()), before);
    const QList<std::pair<QString, bool>> expected{{place, false}, {place, true}};
    EXPECT_EQ(told, expected);
  }
  DataFolder::setLinkReporter(nullptr);
  QDir(root).removeRecursively();
}
