// The program itself, started on links planted in its data folder: a link at the folder where a
// WLAN take-over keeps old files, at the folder that holds it, or a database package that is a
// link with a journal naming a file in it. Whatever the links point to keeps every file.
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TestEnvironment.h"
#include "SetAsideJournalTestSupport.h"

namespace {

void write(const QString& path, const QByteArray& content) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(content);
}

// Every file under `root` with its content.
QMap<QString, QByteArray> filesUnder(const QString& root) {
  QMap<QString, QByteArray> files;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile file(it.next());
    files.insert(QDir(root).relativeFilePath(file.fileName()),
                 file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
  }
  return files;
}

// One start of the program in a HOME of its own, on a link planted before it.
struct Start {
  const char* name;
  QTemporaryDir home;
  QTemporaryDir outside;  // what the planted link points to: a user's documents
  QMap<QString, QByteArray> before;
  QProcess program;

  QString dataFolder() const { return home.filePath(".local/share/Kavaro"); }
  QString databasesFolder() const { return QDir(dataFolder()).filePath("Kavaro4"); }

  void plantDocuments() {
    for (const QString& name : {QString("letter.txt"), QString("tax/2026.pdf"), QString("0"),
                                QString("journal"), QString("dir/inner")})
      write(outside.filePath(name), "document " + name.toUtf8());
    before = filesUnder(outside.path());
  }
  void start() {
    QProcessEnvironment environment = kvtest::childTestEnvironment();
    environment.insert("HOME", home.path());
    for (const auto& [variable, sub] :
         {std::pair{"XDG_CONFIG_HOME", ".config"}, std::pair{"XDG_DATA_HOME", ".local/share"},
          std::pair{"XDG_CACHE_HOME", ".cache"}, std::pair{"XDG_STATE_HOME", ".local/state"}}) {
      QDir().mkpath(home.filePath(sub));
      environment.insert(variable, home.filePath(sub));
    }
    // A runtime folder of its own too: the program hands its start to a program already running
    // for the same user (found there) instead of starting.
    QDir().mkpath(home.filePath(".run"));
    QFile::setPermissions(home.filePath(".run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert("XDG_RUNTIME_DIR", home.filePath(".run"));
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("KAVARO_KEYCHAIN", "file");
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    program.start(QStringLiteral(KV_KAVARO_PROGRAM), {});
  }
  // The start is past the data folder's clean-up once the list of databases has made its demo
  // database, which comes after it.
  bool pastStart() const {
    for (const QString& entry :
         QDir(databasesFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System))
      if (entry.endsWith(".kvdb") &&
          !QFileInfo(QDir(databasesFolder()).filePath(entry)).isSymLink())
        return true;
    return false;
  }
};

}  // namespace

TEST(AppPlantedLinks, AStartEmptiesNoFolderALinkInTheDataFolderPointsTo) {
  const QString program = QStringLiteral(KV_KAVARO_PROGRAM);
  ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
  std::vector<std::unique_ptr<Start>> starts;
  for (const char* name : {"SetAside is a link", "TempSync is a link", "the package is a link"}) {
    starts.push_back(std::make_unique<Start>());
    starts.back()->name = name;
  }
  {
    Start& s = *starts[0];
    s.plantDocuments();
    ASSERT_TRUE(QDir().mkpath(QDir(s.dataFolder()).filePath("TempSync")));
    ASSERT_TRUE(QFile::link(s.outside.path(), QDir(s.dataFolder()).filePath("TempSync/SetAside")));
    // The temporary folder, emptied at every start, a link too.
    ASSERT_TRUE(QFile::link(s.outside.filePath("tax"), QDir(s.dataFolder()).filePath("tmp")));
  }
  {
    Start& s = *starts[1];
    write(s.outside.filePath("SetAside/kept.txt"), "document SetAside/kept.txt");
    s.plantDocuments();
    ASSERT_TRUE(QDir().mkpath(s.dataFolder()));
    ASSERT_TRUE(QFile::link(s.outside.path(), QDir(s.dataFolder()).filePath("TempSync")));
  }
  {
    // A package that is a link to an outside folder, and a sealed journal naming a file in it.
    Start& s = *starts[2];
    s.plantDocuments();
    ASSERT_TRUE(QDir().mkpath(s.databasesFolder()));
    ASSERT_TRUE(QFile::link(s.outside.path(), QDir(s.databasesFolder()).filePath("Z.kvdb")));
    write(QDir(s.dataFolder()).filePath("TempSync/SetAside/journal"),
          kvtest::sealedSetAsideJournal("Z.kvdb", "-\tdir/inner\n-\tletter.txt\n"));
  }
  for (const auto& s : starts) s->start();
  for (const auto& s : starts) {
    SCOPED_TRACE(s->name);
    ASSERT_TRUE(s->program.waitForStarted(30000));
    EXPECT_TRUE(kvtest::waitUntil([&] { return s->pastStart(); }, std::chrono::seconds(120)))
        << s->program.readAll().toStdString();
  }
  for (const auto& s : starts) {
    s->program.kill();
    s->program.waitForFinished(30000);
  }
  for (const auto& s : starts) {
    SCOPED_TRACE(s->name);
    EXPECT_EQ(filesUnder(s->outside.path()), s->before);
  }
  // The links the program's own folders were replaced with are gone; the package link, a
  // database the user may have put there, stays.
  EXPECT_FALSE(QFileInfo(QDir(starts[0]->dataFolder()).filePath("TempSync/SetAside")).isSymLink());
  EXPECT_FALSE(QFileInfo(QDir(starts[1]->dataFolder()).filePath("TempSync")).isSymLink());
  EXPECT_TRUE(QFileInfo(QDir(starts[2]->databasesFolder()).filePath("Z.kvdb")).isSymLink());
}
