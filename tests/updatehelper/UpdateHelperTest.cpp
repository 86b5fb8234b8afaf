/*
 * Tests KvUpdateHelper end to end against real folders: an installed tree, a signed archive, and a
 * stub program that logs how it was started. Shared setup builds two versions of a fixture program
 * and a key pair once per run. Before a test body runs, version 1 is copied into a temporary
 * install folder and its digests are recorded. The tests then make an archive, run the helper in
 * process or as a separate program, and compare the resulting tree, result code and stub log.
 * Scripts and fixture sources are found by relative path, so the tests must run from the folder
 * that contains tests/.
 */
#include "KvUpdateHelper.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>

namespace {

// Runs a shell command for at most 120 seconds. A failure is recorded with the command's error
// output but does not stop the test, so callers wrap the result in ASSERT_TRUE or keep it in a
// flag.
bool sh(const QString& command, const QString& dir = QString()) {
  QProcess p;
  if (!dir.isEmpty()) p.setWorkingDirectory(dir);
  p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
  const bool ok = p.waitForFinished(120000) && p.exitCode() == 0;
  if (!ok) ADD_FAILURE() << command.toStdString() << ": " << p.readAllStandardError().toStdString();
  return ok;
}

// A file that cannot be opened gives an empty array, so a missing file and an empty one look the
// same to the caller.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file and link of a tree: relative path → sha256sum's digest (a link: "->target").
QMap<QString, QString> treeDigests(const QString& root) {
  QMap<QString, QString> digests;
  // System and Hidden bring in FIFOs, dangling links and dot files, so unexpected leftovers show
  // up in a comparison. Folders are not listed, which is why tests that care about leftover
  // folders check for them separately.
  QDirIterator it(root, QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString relative = QDir(root).relativeFilePath(path);
    // Links must be handled before hashing, because sha256sum would follow them and record the
    // content of the target instead.
    if (info.isSymLink()) {
      digests.insert(relative, "->" + info.symLinkTarget());
      continue;
    }
    QProcess sum;
    sum.start("sha256sum", {path});
    sum.waitForFinished();
    // sha256sum prints 64 hex digits and then the file name; cutting at 64 drops the path, so
    // trees under different roots can be compared.
    digests.insert(relative, QString::fromLatin1(sum.readAllStandardOutput().left(64)));
  }
  return digests;
}

// Two installs of the fixture made by cmake --install, and the test key pair; made once.
struct Fixture {
  QTemporaryDir dir;
  QByteArray publicKey;
  QString keyPath;
  bool ready = false;
  // Builds the key first, then both versions. Once a step fails, the && skips the remaining builds
  // and ready stays false, which SetUp turns into a failure of the test.
  Fixture() {
    const QString source = QDir::current().filePath("tests/updatehelper/fixture");
    ready = sh("tests/core/services/make_campaign.sh key " + dir.filePath("key"));
    for (int version : {1, 2}) {
      const QString build = dir.filePath(QStringLiteral("build%1").arg(version));
      // The two-value arg() fills %1 and %2 in one go, then the single ones fill %3 and %4.
      // Version 2, for example, is configured in build2 with FIXTURE_VERSION=2 and installed to
      // v2.
      ready = ready && sh(QStringLiteral("cmake -S '%1' -B '%2' -DFIXTURE_VERSION=%3 >/dev/null && "
                                         "cmake --install '%2' --prefix '%4' >/dev/null")
                              .arg(source, build)
                              .arg(version)
                              .arg(dir.filePath(QStringLiteral("v%1").arg(version))));
    }
    keyPath = dir.filePath("key/key.pem");
    publicKey = QByteArray::fromBase64(fileBytes(dir.filePath("key/public.b64")).trimmed());
  }
  QString v1() const { return dir.filePath("v1"); }
  QString v2() const { return dir.filePath("v2"); }
};
// Built at the first call and kept until the program ends, when its temporary folder is removed.
// The trees are shared by the tests, so they must be copied and not changed in place.
Fixture& fixture() {
  static Fixture shared;
  return shared;
}

class UpdateHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixture().ready);
    ASSERT_EQ(fixture().publicKey.size(), 32);
    ASSERT_TRUE(work.isValid());
    prefix = work.filePath("install/kavaro");
    archive = work.filePath("Updates/kavaro-2.tar.gz");
    log = work.filePath("stub.log");
    // Child processes inherit this variable, so it must be set before a helper starts the stub or
    // a test copies the system environment.
    qputenv("KV_STUB_LOG", QFile::encodeName(log));
    // The trailing /. copies the contents of v1, hidden files included, into the prefix; -a keeps
    // modes and links.
    ASSERT_TRUE(sh(QStringLiteral("mkdir -p '%1' '%2' && cp -a '%3/.' '%1/'")
                       .arg(prefix, work.filePath("Updates"), fixture().v1())));
    // Taken after the copy, as the reference for tests that expect an unchanged or restored
    // install.
    before = treeDigests(prefix);
  }
  bool makeArchive(const QString& tree) {
    return sh(QStringLiteral("tests/updatehelper/make_update_archive.sh '%1' '%2' '%3'")
                  .arg(tree, fixture().keyPath, archive));
  }
  // A hand-made archive from a python tarfile program; `body` adds entries to `t`.
  bool makeHostileArchive(const QString& body) {
    // The archive starts with an executable bin/kavaro, so what sets one archive apart from
    // another is the entries in body. Data is written for regular files only; links and FIFOs are
    // just a header.
    const QString script =
        "import io, tarfile, sys\nt = tarfile.open(sys.argv[1], 'w:gz')\n"
        "def add(name, data=b'x', **kw):\n"
        "    i = tarfile.TarInfo(name); i.size = len(data)\n"
        "    for k, v in kw.items(): setattr(i, k, v)\n"
        "    t.addfile(i, io.BytesIO(data) if i.isfile() else None)\n"
        "add('bin/kavaro', b'#!/bin/sh\\n', mode=0o755)\n" +
        body + "\nt.close()\n";
    QProcess python;
    // Python is started without a shell, so quotes and line breaks in the script need no escaping.
    // The archive path arrives as sys.argv[1].
    python.start("/usr/bin/python3", {"-c", script, archive});
    // The empty tree argument goes with an archive that is already written. It is signed with the
    // real test key, so a refusal comes from its entries and not from a bad signature.
    return python.waitForFinished(30000) && python.exitCode() == 0 &&
           sh(QStringLiteral("tests/updatehelper/make_update_archive.sh '' '%1' '%2'")
                  .arg(fixture().keyPath, archive));
  }
  // Gives a fresh copy on each call, so a test can swap the key or make a rename fail without
  // affecting other tests.
  KvUpdateHelper::Options options() const {
    KvUpdateHelper::Options o;
    o.prefix = prefix;
    o.archivePath = archive;
    o.publicKey = fixture().publicKey;
    o.waitSeconds = 5;
    return o;
  }
  // The stub's record once it appears (it starts detached).
  QByteArray stubLog() {
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(log) && !deadline.hasExpired()) QThread::msleep(20);
    // The file can exist before the stub has finished writing it, hence the short extra wait. If
    // no log appears within 10 seconds the result is empty and the caller's comparison fails.
    QThread::msleep(50);
    return fileBytes(log);
  }

  QTemporaryDir work;
  QString prefix, archive, log;
  QMap<QString, QString> before;
};

TEST_F(UpdateHelperTest, TheHelperWaitsForTheProcessReplacesTheTreeAndStartsTheNewProgram) {
  ASSERT_TRUE(makeArchive(fixture().v2()));
  // Stands in for the running application whose process id the helper is told to wait for.
  QProcess sleeper;
  sleeper.start("sleep", {"30"});
  ASSERT_TRUE(sleeper.waitForStarted());
  QProcess helper;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("KV_TEST_UPDATE_PUBLIC_KEY", QString::fromLatin1(fixture().publicKey.toBase64()));
  helper.setProcessEnvironment(env);
  helper.start(KV_UPDATE_HELPER_TEST_PROGRAM,
               {prefix, QString::number(sleeper.processId()), archive});
  ASSERT_TRUE(helper.waitForStarted());
  EXPECT_FALSE(helper.waitForFinished(700));  // still waiting for the process
  // Nothing may be replaced while the process is still alive.
  EXPECT_EQ(treeDigests(prefix), before);
  sleeper.kill();
  // Waiting also reaps the killed child; until then its process id would remain in use by a
  // zombie.
  sleeper.waitForFinished();
  ASSERT_TRUE(helper.waitForFinished(30000));
  EXPECT_EQ(helper.exitCode(), 0) << helper.readAllStandardError().toStdString();

  // The archive is gone once installed; compare with the tree it was made of.
  EXPECT_FALSE(QFile::exists(archive));
  EXPECT_EQ(treeDigests(prefix), treeDigests(fixture().v2()));
  // The record is the version, a space and the arguments: version 2 started with none.
  EXPECT_EQ(stubLog(), "2 \n");
  EXPECT_TRUE(QDir(work.filePath("install"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
              QStringList{"kavaro"});  // staging and backups are gone
}

TEST_F(UpdateHelperTest, TheInstalledFilesAreTheArchiveUnpackedByTar) {
  ASSERT_TRUE(makeArchive(fixture().v2()));
  const QString unpacked = work.filePath("unpacked");
  // Unpacked before the helper runs, because a successful install removes the archive.
  ASSERT_TRUE(sh(QStringLiteral("mkdir -p '%1' && tar -xzf '%2' -C '%1'").arg(unpacked, archive)));
  KvUpdateHelper helper(options());
  ASSERT_EQ(helper.run(), KvUpdateHelper::Result::Installed) << helper.lastError().toStdString();
  EXPECT_EQ(treeDigests(prefix), treeDigests(unpacked));
  // The digests do not cover file modes, so the executable bit is checked on its own.
  EXPECT_TRUE(QFileInfo(prefix + "/bin/kavaro").isExecutable());
}

TEST_F(UpdateHelperTest, HostileArchivesReplaceNothing) {
  // Some cases fail only when links are really followed. In "a link led out by a later link",
  // d/../victim.txt reads as victim.txt in the root, but d points to the root itself, so the path
  // ends one folder above it.
  const struct {
    const char* name;
    const char* body;
  } cases[] = {
      {"absolute path", "add('/tmp/kavaro-hostile')"},
      {"parent folder", "add('../x')"},
      {"parent inside", "add('share/../../x')"},
      {"link to /etc", "add('share/etc', type=tarfile.SYMTYPE, linkname='/etc')"},
      {"link leaving by ..", "add('share/up', type=tarfile.SYMTYPE, linkname='../../..')"},
      {"file under a link",
       "add('share/in', type=tarfile.SYMTYPE, linkname='.')\n"
       "add('share/in/x')"},
      {"FIFO", "add('share/pipe', type=tarfile.FIFOTYPE)"},
      {"hard link", "add('share/hard', type=tarfile.LNKTYPE, linkname='bin/kavaro')"},
      // The text of each link stays inside; the first leads to the root, so the second leads two
      // folders above it, and the file would be written through it.
      {"a file through a link through a link",
       "add('a/b/c/l', type=tarfile.SYMTYPE, linkname='../../..')\n"
       "add('m', type=tarfile.SYMTYPE, linkname='a/b/c/l/../../victim.txt')\n"
       "add('m', b'owned')"},
      {"a link led out by a later link",
       "add('x', type=tarfile.SYMTYPE, linkname='d/../victim.txt')\n"
       "add('d', type=tarfile.SYMTYPE, linkname='.')"},
      {"a file replacing a link inside",
       "add('share/l', type=tarfile.SYMTYPE, linkname='notes')\n"
       "add('share/l', b'x')"},
      {"a link loop",
       "add('p', type=tarfile.SYMTYPE, linkname='q')\n"
       "add('q', type=tarfile.SYMTYPE, linkname='p')"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A log left by the previous case would satisfy stubLog() at once and hide a missing start.
    QFile::remove(log);
    ASSERT_TRUE(makeHostileArchive(QString::fromLatin1(c.body)));
    KvUpdateHelper helper(options());
    EXPECT_EQ(helper.run(), KvUpdateHelper::Result::Refused);
    EXPECT_EQ(treeDigests(prefix), before);
    EXPECT_FALSE(QFile::exists("/tmp/kavaro-hostile"));
    // Catches staging leftovers and files written one folder above the prefix.
    EXPECT_EQ(QDir(work.filePath("install"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{"kavaro"});
    // The work folder is two levels above the prefix, where the chained links would lead.
    EXPECT_FALSE(QFileInfo::exists(work.filePath("victim.txt")));
    // A refusal still starts the installed version 1, with a flag that tells it the update failed.
    EXPECT_EQ(stubLog(), "1 --update-install-failed\n");
  }
}

// Links that stay inside must survive the checks. share/via goes through top back to the root,
// then to share/kavaro/latest, and from there to resources/notes.txt.
TEST_F(UpdateHelperTest, LinksInsideTheTreeAreInstalled) {
  ASSERT_TRUE(makeHostileArchive(
      "add('share/kavaro/resources/notes.txt', b'new notes')\n"
      "add('share/kavaro/latest', type=tarfile.SYMTYPE, linkname='resources/./sub/../notes.txt')\n"
      "add('share/top', type=tarfile.SYMTYPE, linkname='..')\n"
      "add('share/via', type=tarfile.SYMTYPE, linkname='top/share/kavaro/latest')"));
  KvUpdateHelper helper(options());
  ASSERT_EQ(helper.run(), KvUpdateHelper::Result::Installed) << helper.lastError().toStdString();
  EXPECT_EQ(fileBytes(prefix + "/share/via"), "new notes");
}

// The offer is read by one reader in the application and here: an offer the application refuses
// for its form is refused here too, though its signature is good.
TEST_F(UpdateHelperTest, SignedOffersOfAnotherFormAreRefused) {
  ASSERT_TRUE(makeArchive(fixture().v2()));
  // Digest and size are computed once, but the archive is rebuilt for each case, so the script
  // must give identical bytes for the same tree or the usual form would be refused.
  const QByteArray data = fileBytes(archive);
  const QByteArray hex = QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
  const QByteArray size = QByteArray::number(data.size());
  const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
  // The values come in as whole XML elements, so a case can change an element's type while keeping
  // its value correct.
  const auto offer = [&](const QByteArray& sha, const QByteArray& length) {
    return "<dict><key>new_version_available</key><true/><key>sha256</key>" + sha +
           "<key>size</key>" + length + "</dict>";
  };
  const struct {
    const char* name;
    QByteArray payload;
    KvUpdateHelper::Result result;
  } cases[] = {
      {"the usual form",
       head + offer("<string>" + hex + "</string>", "<integer>" + size + "</integer>") + "</plist>",
       KvUpdateHelper::Result::Installed},
      {"a real size",
       head + offer("<string>" + hex + "</string>", "<real>" + size + "</real>") + "</plist>",
       KvUpdateHelper::Result::Refused},
      {"a data digest",
       head + offer("<data>" + hex.toBase64() + "</data>", "<integer>" + size + "</integer>") +
           "</plist>",
       KvUpdateHelper::Result::Refused},
      {"a dictionary without plist",
       offer("<string>" + hex + "</string>", "<integer>" + size + "</integer>"),
       KvUpdateHelper::Result::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Made again each time because the installed case removes the archive.
    ASSERT_TRUE(makeArchive(fixture().v2()));
    QFile payload(archive + ".payload");
    ASSERT_TRUE(payload.open(QIODevice::WriteOnly | QIODevice::Truncate));
    payload.write(c.payload);
    payload.close();
    // Signs the replaced payload anew, so the form of the offer is the one thing left to refuse.
    // The payload must be closed first so that openssl reads all of it.
    ASSERT_TRUE(sh(QStringLiteral("openssl pkeyutl -sign -rawin -inkey '%1' -in '%2.payload' "
                                  "-out '%2.signature'")
                       .arg(fixture().keyPath, archive)));
    KvUpdateHelper helper(options());
    EXPECT_EQ(helper.run(), c.result) << helper.lastError().toStdString();
  }
}

TEST_F(UpdateHelperTest, AnArchiveOtherThanTheSignedOneIsRefused) {
  ASSERT_TRUE(makeArchive(fixture().v2()));
  QFile file(archive);
  ASSERT_TRUE(file.open(QIODevice::Append));
  // One extra byte makes the archive differ from the size and digest that were signed.
  file.write("x");
  file.close();
  KvUpdateHelper::Options o = options();
  EXPECT_EQ(KvUpdateHelper(o).run(), KvUpdateHelper::Result::Refused);
  // Restores a good archive, so the second refusal is due to the key alone.
  ASSERT_TRUE(makeArchive(fixture().v2()));
  o.publicKey = QByteArray(32, 'k');  // another key
  EXPECT_EQ(KvUpdateHelper(o).run(), KvUpdateHelper::Result::Refused);
  EXPECT_EQ(treeDigests(prefix), before);
}

TEST_F(UpdateHelperTest, AFailedRenamePutsEveryFileBack) {
  ASSERT_TRUE(makeArchive(fixture().v2()));
  QMap<QString, QByteArray> bytes;
  for (const QString& path : before.keys()) bytes.insert(path, fileBytes(prefix + "/" + path));
  KvUpdateHelper::Options o = options();
  // Renames are numbered from 1. Letting two succeed before the third fails leaves changes that
  // must be undone.
  o.failRename = [](int number) { return number == 3; };
  KvUpdateHelper helper(o);
  EXPECT_EQ(helper.run(), KvUpdateHelper::Result::Failed);
  EXPECT_EQ(treeDigests(prefix), before);
  for (const QString& path : before.keys()) EXPECT_EQ(fileBytes(prefix + "/" + path), bytes[path]);
  EXPECT_FALSE(QFile::exists(prefix + "/share/kavaro/resources/added.txt"));
  // After the roll back, version 1 is started with the same flag as after a refusal.
  EXPECT_EQ(stubLog(), "1 --update-install-failed\n");
}

TEST_F(UpdateHelperTest, ARollBackRemovesTheFoldersItMade) {
  ASSERT_TRUE(makeHostileArchive("add('share/new/deep/file.txt')\nadd('share/new/other.txt')"));
  KvUpdateHelper::Options o = options();
  // 1 and 2 replace bin/kavaro; 3 puts the first new file in place, 4 fails.
  o.failRename = [](int number) { return number == 4; };
  KvUpdateHelper helper(o);
  EXPECT_EQ(helper.run(), KvUpdateHelper::Result::Failed);
  EXPECT_EQ(treeDigests(prefix), before);
  // An empty leftover folder would not show in the digests, so it is looked for directly.
  EXPECT_FALSE(QFileInfo::exists(prefix + "/share/new"));
  // The roll back must remove just the folders it created, not ones that were there before.
  EXPECT_TRUE(QFileInfo(prefix + "/share/kavaro").isDir());
}

}  // namespace
