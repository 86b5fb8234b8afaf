/*
 * Compares digests of files, a folder, bytes in memory and strings with values the coreutils tools
 * computed, which a helper reads from a fixture into a map keyed by tool and subject. One hash
 * manager serves all three algorithms within a test, so a digest must not depend on the calls
 * before it. The later tests cover input that yields no digest, links inside a folder, and the
 * progress values that a recording delegate collects while a file is read.
 */
#include "KvCFileHashManager.h"
#include "TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Algorithm = KvCFileHashManager::Algorithm;

// "<tool>\t<what>\t<digest>" lines computed with md5sum, sha1sum and sha256sum.
QMap<QPair<QString, QString>, QString> knownAnswers() {
  QMap<QPair<QString, QString>, QString> answers;
  QFile file(kvtest::fixturePath("fixtures/hashes.txt"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> parts = line.split('\t');
    // A line without exactly three parts is skipped without a failure, such as the empty piece
    // after a final newline. The size check in the test is what notices a lost line.
    if (parts.size() == 3)
      answers.insert({QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1])},
                     QString::fromUtf8(parts[2]));
  }
  return answers;
}

// Keeps the progress values in the order they arrive, one list for each callback, so that a test
// can tell which callback was used.
class Recorder : public KvCFileHashManagerDelegate {
 public:
  QList<double> md5, sha1;
  void MD5HashGeneratorProgressValue(KvCFileHashManager*, double p) override { md5.append(p); }
  void SHA1HashGeneratorProgressValue(KvCFileHashManager*, double p) override { sha1.append(p); }
};

TEST(KvCFileHashManagerTest, DigestsMatchTheCoreutilsTools) {
  const auto answers = knownAnswers();
  // Three tools times five subjects: three files, the folder and one text. Stopping here matters,
  // because a missing entry would give a null expected string, which QString compares equal to an
  // empty digest.
  ASSERT_EQ(answers.size(), 15);
  const struct {
    Algorithm algorithm;
    const char* tool;
  } algorithms[] = {
      {Algorithm::MD5, "md5sum"}, {Algorithm::SHA1, "sha1sum"}, {Algorithm::SHA256, "sha256sum"}};
  KvCFileHashManager manager;
  for (const auto& a : algorithms) {
    for (const char* file : {"big.bin", "bundle/a.txt", "bundle/sub/b.bin"}) {
      const QString path = kvtest::fixturePath(QStringLiteral("fixtures/") + file);
      const QString expected = answers.value({a.tool, file});
      EXPECT_EQ(manager.hashOfFileAtPath(a.algorithm, path), expected) << a.tool << " " << file;
      EXPECT_EQ(manager.hashOfFileOrBundleAtPath(a.algorithm, path), expected)
          << a.tool << " " << file;
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      const QByteArray bytes = f.readAll();
      EXPECT_EQ(manager.hashOfData(a.algorithm, bytes.constData(), size_t(bytes.size())), expected);
    }
    EXPECT_EQ(manager.hashOfFileOrBundleAtPath(a.algorithm, kvtest::fixturePath("fixtures/bundle")),
              answers.value({a.tool, "bundle"}))
        << a.tool;
    // The bytes C3 BC are the UTF-8 form of U+00FC. The fixture's key spells that character as a
    // backslash followed by u00fc, hence the doubled backslash in the lookup.
    EXPECT_EQ(manager.hashOfString(a.algorithm, QString::fromUtf8("Gr\xc3\xbcn")),
              answers.value({a.tool, "text:Gr\\u00fcn"}))
        << a.tool;
  }
  EXPECT_EQ(manager.MD5HashOfString("abc"), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(manager.SHA1HashOfString("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(manager.SHA256HashOfString("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(KvCFileHashManagerTest, MissingFilesEmptyFoldersAndLinks) {
  KvCFileHashManager manager;
  const QString unreadable = manager.MD5HashOfFileAtPath("/nonexistent/file");
  EXPECT_TRUE(unreadable.isEmpty());
  // isEmpty() holds for a null string too, so this second check is needed. The file call answers
  // empty but not null, while the file-or-bundle call answers null for the same path.
  EXPECT_FALSE(unreadable.isNull());
  EXPECT_TRUE(manager.MD5HashOfFileOrBundleAtPath("/nonexistent/file").isNull());
  // Opens, but its first read fails (nothing is mapped at offset 0): no digest of "nothing read".
  const QString unreadAfterOpen = manager.SHA256HashOfFileAtPath("/proc/self/mem");
  EXPECT_TRUE(unreadAfterOpen.isEmpty());
  EXPECT_FALSE(unreadAfterOpen.isNull());
  EXPECT_EQ(KvCFileHashManager::sizeOfFileAtPath(""), 0);
  EXPECT_EQ(KvCFileHashManager::sizeOfFileAtPath(kvtest::fixturePath("fixtures/bundle/sub/b.bin")),
            6);

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  EXPECT_TRUE(manager.SHA1HashOfFileOrBundleAtPath(dir.path()).isNull());

  // A copy of the fixture folder hashes alike; links inside (also one that loops) change nothing.
  QDir(dir.path()).mkpath("sub");
  QFile::copy(kvtest::fixturePath("fixtures/bundle/a.txt"), dir.filePath("a.txt"));
  QFile::copy(kvtest::fixturePath("fixtures/bundle/sub/b.bin"), dir.filePath("sub/b.bin"));
  const QString expected =
      manager.SHA256HashOfFileOrBundleAtPath(kvtest::fixturePath("fixtures/bundle"));
  EXPECT_EQ(manager.SHA256HashOfFileOrBundleAtPath(dir.path()), expected);
  // This link leads back to the top folder, so a walk that followed it would meet the same files
  // again and again.
  ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("sub/loop")));
  ASSERT_TRUE(QFile::link("/etc/hostname", dir.filePath("outside")));
  EXPECT_EQ(manager.SHA256HashOfFileOrBundleAtPath(dir.path()), expected);
}

TEST(KvCFileHashManagerTest, ProgressGoesToTheDelegateOncePerChunk) {
  KvCFileHashManager manager;
  auto recorder = std::make_shared<Recorder>();
  manager.setDelegate(recorder);
  const QString big = kvtest::fixturePath("fixtures/big.bin");  // 200,000 bytes: 4 chunks
  manager.SHA256HashOfFileAtPath(big);
  // SHA-256 reports through the SHA1 callback, so the MD5 list stays empty.
  EXPECT_TRUE(recorder->md5.isEmpty());
  // One value at the start and one after each chunk: 0, 0.32768, 0.65536, 0.98304 and 1. The last
  // chunk holds only 200000 - 3 * 65536 = 3392 bytes. The size is asserted because the lines below
  // index into the list.
  ASSERT_EQ(recorder->sha1.size(), 5);
  EXPECT_EQ(recorder->sha1.front(), 0.0);
  EXPECT_DOUBLE_EQ(recorder->sha1[1], 65536.0 / 200000.0);
  EXPECT_EQ(recorder->sha1.back(), 1.0);
  manager.MD5HashOfFileAtPath(big);
  EXPECT_EQ(recorder->md5.size(), 5);
}

}  // namespace
