/*
 * Checks the password-based encryption of files and byte arrays against results obtained elsewhere
 * (stored fixtures, a published AES vector, a Python run) and then against its own decryption.
 * Most tests share one encryptor object and a temporary folder: clear or damaged input goes in,
 * and the return value, the error object and the files left on disk are judged together. File
 * decryption answers with a number: 1 for success, 0 for a password or content that does not fit,
 * -1 when the file itself is the problem. The later tests cover the salted form with its round
 * limit and reusable key, interruption, the import of older archives, and the MD5 helper.
 */
#include "KvCFileEncryptDecrypt.h"
#include "KvKeyDerivation.h"
#include "Localization.h"
#include "Rijndael.h"
#include "ShippedKeyDerivation.h"
#include "TestEnvironment.h"
#include "md5wrapper.h"
#include "pilPBKDF1.h"

#include <cstring>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <gtest/gtest.h>

namespace {

// Gives the same empty array for a file that cannot be opened and for one that is empty, so
// callers that care have to check existence themselves.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Existence is checked apart from the content because clear_0.bin is rightly empty. A missing
// fixture marks the test as failed but lets it run on with empty data.
QByteArray fixture(const QString& name) {
  const QByteArray data = readFile(kvtest::fixturePath("fixtures/" + name));
  EXPECT_TRUE(QFileInfo::exists(kvtest::fixturePath("fixtures/" + name))) << name.toStdString();
  return data;
}

// WriteOnly truncates, so a path can be reused for shorter content. The data reaches the disk when
// `file` is destroyed on return, which lets callers read the path at once. A failed ASSERT leaves
// only this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& data) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(data);
}

// Runs the older password derivation with the parameters the fixtures rely on and returns the 16
// key bytes as a copy, since the array itself ends with this call.
QByteArray derive(const QString& password,
                  const QString& salt = KvCFileEncryptDecrypt::kCurrentSalt) {
  unsigned char key[16];
  EXPECT_TRUE(pilPBKDF1().DeriveKey(password, salt, 20, 16, key));
  return QByteArray(reinterpret_cast<const char*>(key), 16);
}

// A new object is built for each test, so each starts with an empty folder of its own, which
// QTemporaryDir deletes afterwards.
class EncryptTest : public testing::Test {
 protected:
  // A fatal failure here makes gtest skip the test body, so no test runs without its folder.
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QString path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  QTemporaryDir dir;
  KvCFileEncryptDecrypt crypt;
};

// Keys checked with `openssl dgst -md5` applied 21 times (fixtures/make_fixtures.sh).
TEST_F(EncryptTest, KeyDerivationMatchesTheOpensslCommandLine) {
  // The cases cover plain ASCII, a password with a non-ASCII letter (which pins the text
  // encoding), the empty password, and the other salt.
  const struct {
    QString password;
    QString salt;
    const char* fixture;
  } cases[] = {{"Geheim123", KvCFileEncryptDecrypt::kCurrentSalt, "key_Geheim123.hex"},
               {QString::fromUtf8("P\xc3\xa4sswort"), KvCFileEncryptDecrypt::kCurrentSalt,
                "key_Paesswort.hex"},
               {"", KvCFileEncryptDecrypt::kCurrentSalt, "key_empty.hex"},
               {"Alt3Pass", KvCFileEncryptDecrypt::kPreviousVersionSalt, "key_previous.hex"}};
  // `trimmed()` drops white space around the stored hex text, such as a final newline, which would
  // otherwise break the comparison.
  for (const auto& c : cases)
    EXPECT_EQ(derive(c.password, c.salt).toHex(), fixture(c.fixture).trimmed()) << c.fixture;

  // 32 bytes are more than one MD5 digest of 16 can supply, so the request must fail. The buffer
  // has the full 32 bytes and a non-zero pattern, so that even a partial write, or one of zeros,
  // would show.
  unsigned char untouched[32];
  std::memset(untouched, 0xAB, sizeof untouched);
  KvErrorPtr error;
  EXPECT_FALSE(pilPBKDF1().DeriveKey("x", "y", 20, 32, untouched, &error));
  EXPECT_TRUE(error);
  for (unsigned char b : untouched) EXPECT_EQ(b, 0xAB);
}

TEST_F(EncryptTest, CipherIsAesAndRefusesToWorkWithoutAKey) {
  // FIPS 197, appendix C.1.
  const QByteArray key = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
  const QByteArray plain = QByteArray::fromHex("00112233445566778899aabbccddeeff");
  // No key is set yet: the next checks need the object in this state, so they have to stay ahead
  // of SetKeyWithLength.
  Rijndael cipher;
  EXPECT_EQ(cipher.GetBlockSize(), 128);
  unsigned char out[16] = {};
  KvErrorPtr error;
  EXPECT_FALSE(cipher.EncryptBlockTo(reinterpret_cast<const unsigned char*>(plain.constData()), out,
                                     &error));
  EXPECT_TRUE(error);
  for (unsigned char b : out) EXPECT_EQ(b, 0);  // no clear text copied
  // 15 bytes would fit into one padded block, so the returned 0 comes from the missing key and not
  // from the length.
  EXPECT_EQ(cipher.EncryptToLengthInBytes(reinterpret_cast<const unsigned char*>(plain.constData()),
                                          out, 15),
            0u);

  // The key length is given in bits, unlike the byte counts of the encryption calls.
  ASSERT_TRUE(
      cipher.SetKeyWithLength(reinterpret_cast<const unsigned char*>(key.constData()), 128));
  ASSERT_TRUE(
      cipher.EncryptBlockTo(reinterpret_cast<const unsigned char*>(plain.constData()), out));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(out), 16).toHex(),
            "69c4e0d86a7b0430d8cdb78070b4c55a");
  unsigned char back[16];
  ASSERT_TRUE(cipher.DecryptBlockTo(out, back));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(back), 16), plain);
  // Padding is added even when the input fills its blocks exactly: 0 bytes become 16, and 16
  // become 32. Without that extra block the end of the data could not be told from padding.
  EXPECT_EQ(cipher.GetEncryptedSize(0), 16u);
  EXPECT_EQ(cipher.GetEncryptedSize(16), 32u);

  // AES knows only blocks of 128 bits. The message is compared as well as the failure, so that a
  // missing key cannot pass for a refused block size. This comes last because it leaves the cipher
  // unable to encrypt.
  cipher.SetBlockSize(192);
  KvErrorPtr blockError;
  EXPECT_FALSE(cipher.EncryptBlockTo(out, back, &blockError));
  ASSERT_TRUE(blockError);
  EXPECT_EQ(blockError->error_description(), "Invalid Block Size");
}

// Cipher texts checked with `openssl enc -aes-128-ecb -nopad` (fixtures/make_fixtures.sh).
TEST_F(EncryptTest, FilesOfSeveralSizesMatchTheOpensslCipherText) {
  // The sizes sit on both sides of a block boundary once the 9-byte check marker is appended: 0 +
  // 9 = 9 and 6 + 9 = 15 fit into 16 bytes, 7 + 9 = 16 needs a further padding block and gives 32,
  // and 23 + 9 = 32 gives 48.
  const struct {
    int size;
    int encryptedSize;
  } cases[] = {{0, 16}, {6, 16}, {7, 32}, {23, 48}};
  for (const auto& c : cases) {
    const QString name = QStringLiteral("clear_%1.bin").arg(c.size);
    const QByteArray clear = fixture(name);
    ASSERT_EQ(clear.size(), c.size);
    writeFile(path(name), clear);
    QDir().mkpath(path("out"));
    ASSERT_TRUE(crypt.encryptFileAtPathIntoFolderPathWithPasswordError(path(name), path("out"),
                                                                       "Geheim123"));
    const QByteArray encrypted = readFile(path("out/" + name + ".crypt"));
    EXPECT_EQ(encrypted.size(), c.encryptedSize);
    EXPECT_EQ(encrypted, fixture(name + ".crypt")) << name.toStdString();
    // Deterministic: the same input gives the same bytes; an existing copy is replaced.
    ASSERT_TRUE(crypt.encryptFileAtPathIntoFolderPathWithPasswordError(path(name), path("out"),
                                                                       "Geheim123"));
    EXPECT_EQ(readFile(path("out/" + name + ".crypt")), encrypted);

    QDir().mkpath(path("back"));
    KvErrorPtr error;
    // The stored cipher text is decrypted, not the one just written, so an error made alike in
    // both directions cannot cancel itself out.
    const qint32 result = crypt.decryptFileAtPathIntoFolderPathWithPasswordError(
        kvtest::fixturePath("fixtures/" + name + ".crypt"), path("back"), "Geheim123", &error);
    // An empty file can be encrypted but not restored: the call reports it as too small and
    // creates no output file.
    if (c.size == 0) {
      // Marker only: nothing to restore.
      EXPECT_EQ(result, -1);
      ASSERT_TRUE(error);
      EXPECT_EQ(error->error_description(), kvp::tr("_ERROR_DECRYPTING_FILE_TO_SMALL"));
      EXPECT_FALSE(QFile::exists(path("back/" + name)));
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_FALSE(error);
      EXPECT_EQ(readFile(path("back/" + name)), clear);
    }
  }
}

TEST_F(EncryptTest, WrongPasswordsAndDamagedFilesWriteNothing) {
  const QString source = kvtest::fixturePath("fixtures/clear_23.bin.crypt");
  KvErrorPtr error;
  EXPECT_EQ(
      crypt.decryptFileAtPathIntoFolderPathWithPasswordError(source, dir.path(), "wrong", &error),
      0);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(),
            kvp::tr("_ERROR_DECRYPTING_FILE_WRONG_PASSWORD").arg("clear_23.bin.crypt"));
  EXPECT_EQ(error->title(), kvp::tr("_ERROR_DECRYPTING_FILE").arg("clear_23.bin.crypt"));
  // The folder was empty before the call, so this also catches partial or temporary output left
  // under another name.
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  // The 48 bytes are three blocks: two hold the 23 clear bytes and the marker, the third only
  // padding. Byte 40 lies in that third block. As ECB decrypts each block by itself, text and
  // marker still come out right after the flip, and only the padding can reveal the damage.
  const QByteArray whole = fixture("clear_23.bin.crypt");
  const struct {
    const char* what;
    QByteArray content;
    qint32 expected;
  } cases[] = {
      {"last block missing", whole.left(32), 0},
      {"half a block", whole.left(8), 0},
      {"empty", QByteArray(), 0},
      {"flipped byte", QByteArray(whole).replace(40, 1, "\x5a"), 0},
  };
  for (const auto& c : cases) {
    // Each round overwrites the same source and decrypts into the same folder, so a file left by
    // one case would also fail the later ones.
    writeFile(path("damaged.bin.crypt"), c.content);
    QDir().mkpath(path("out"));
    KvErrorPtr damagedError;
    const qint32 result = crypt.decryptFileAtPathIntoFolderPathWithPasswordError(
        path("damaged.bin.crypt"), path("out"), "Geheim123", &damagedError);
    EXPECT_NE(result, 1) << c.what;
    EXPECT_TRUE(damagedError) << c.what;
    EXPECT_TRUE(QDir(path("out")).isEmpty()) << c.what;
  }

  // Bytes after the last whole block are ignored.
  writeFile(path("tail.bin.crypt"), whole + "abcde");
  QDir().mkpath(path("tail"));
  // 48 + 5 = 53 bytes still hold three whole blocks, so the result is full success and not a
  // damaged file.
  EXPECT_EQ(crypt.decryptFileAtPathIntoFolderPathWithPasswordError(path("tail.bin.crypt"),
                                                                   path("tail"), "Geheim123"),
            1);
  EXPECT_EQ(readFile(path("tail/tail.bin")), fixture("clear_23.bin"));
}

TEST_F(EncryptTest, ArgumentChecksAndOutputNames) {
  KvErrorPtr error;
  // With an empty path there is no file name to put into the title, so the text for an unknown
  // name takes its place.
  EXPECT_EQ(crypt.decryptFileAtPathIntoFolderPathWithPasswordError("", dir.path(), "p", &error),
            -1);
  EXPECT_EQ(error->title(), kvp::tr("_ERROR_DECRYPTING_FILE").arg(kvp::tr("_UNKNOWN")));
  KvErrorPtr missing;
  // The file does not exist either, yet the missing password is what gets reported: the password
  // is checked before the file. The next call, with a password, reaches the file check and returns
  // -1 instead of 0.
  EXPECT_EQ(crypt.decryptFileAtPathIntoFolderPathWithPasswordError(path("a.crypt"), dir.path(),
                                                                   QString(), &missing),
            0);
  EXPECT_EQ(missing->error_description(), kvp::tr("_ERROR_DECRYPTING_MISSING_PASSWORD"));
  KvErrorPtr absent;
  EXPECT_EQ(crypt.decryptFileAtPathIntoFolderPathWithPasswordError(path("a.crypt"), dir.path(), "p",
                                                                   &absent),
            -1);
  EXPECT_EQ(absent->error_description(),
            kvp::tr("_ERROR_DECRYPTING_FILE_NOT_EXIST").arg("a.crypt"));
  // An occupied slot receives the next error as a sub-error.
  EXPECT_EQ(crypt.decryptFileAtPathIntoFolderPathWithPasswordError(path("b.crypt"), dir.path(), "p",
                                                                   &absent),
            -1);
  // `absent` still held the error about a.crypt, so the one about b.crypt was added below it and
  // the first error stayed on top.
  EXPECT_EQ(absent->subErrors().size(), 1);

  // A file that opens but cannot be read is a failure, never a wrong password.
  KvErrorPtr unreadable;
  // On Linux this file opens, but reading from its start fails, because nothing is mapped at
  // address 0.
  EXPECT_EQ(crypt.decryptFileAtPathIntoFolderPathWithPasswordError("/proc/self/mem", dir.path(),
                                                                   "p", &unreadable),
            -1);
  EXPECT_TRUE(unreadable);
  KvErrorPtr unreadableArchive;
  EXPECT_EQ(crypt.decryptKavaro3DatabaseFileAtPathToPathWithPasswordError(
                "/proc/self/mem", path("db/data"), "p", &unreadableArchive),
            -1);
  EXPECT_TRUE(unreadableArchive);

  EXPECT_FALSE(
      crypt.encryptFileAtPathIntoFolderPathWithPasswordError(path("none"), dir.path(), "p"));
  EXPECT_FALSE(
      crypt.encryptFileAtPathIntoFolderPathWithPasswordError(path("none"), dir.path(), ""));
  // Only the last part of the source path is used: it is joined to the destination folder and the
  // extension is appended after the existing one.
  EXPECT_EQ(KvCFileEncryptDecrypt::encryptedFilePathForDestinationFolderPath("/a/b/x.png", "/c"),
            "/c/x.png.crypt");

  // A copy that cannot be written says why, as the system put it: here the source's name fills
  // the 255 bytes a name may have, so "<name>.crypt" is too long.
  const QString full = QString(255, QLatin1Char('n'));
  // The source itself can still be created with 255 bytes; with ".crypt" the name would need 261.
  writeFile(path(full), "content");
  KvErrorPtr tooLong;
  EXPECT_FALSE(crypt.encryptFileAtPathIntoFolderPathWithPasswordError(path(full), dir.path(), "p",
                                                                      &tooLong));
  ASSERT_TRUE(tooLong);
  EXPECT_TRUE(tooLong->error_description().contains(QString::fromLocal8Bit(strerror(ENAMETOOLONG))))
      << tooLong->error_description().toStdString();

  // A file without the extension keeps its name.
  writeFile(path("x.png"), fixture("clear_23.bin.crypt"));
  // A separate folder is needed because the output keeps the source's name and would otherwise
  // have the same path as the source.
  QDir().mkpath(path("dest"));
  EXPECT_EQ(crypt.decryptFileAtPathIntoFolderPathWithPasswordError(path("x.png"), path("dest"),
                                                                   "Geheim123"),
            1);
  EXPECT_EQ(readFile(path("dest/x.png")), fixture("clear_23.bin"));

  // A target folder that cannot be written: failure, from the write itself.
  QDir().mkpath(path("locked"));
  QFile::setPermissions(path("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  // Permission bits do not bind every user: for root the folder stays writable, and the checks are
  // skipped rather than failing.
  if (!QFileInfo(path("locked")).isWritable()) {
    KvErrorPtr writeError;
    EXPECT_EQ(crypt.decryptFileAtPathIntoFolderPathWithPasswordError(path("x.png"), path("locked"),
                                                                     "Geheim123", &writeError),
              -1);
    EXPECT_TRUE(writeError);
    EXPECT_FALSE(crypt.encryptFileAtPathIntoFolderPathWithPasswordError(
        path("x.png"), path("locked"), "Geheim123"));
  }
  // Write permission is given back before the temporary folder is deleted, so that anything inside
  // this one can be removed too.
  QFile::setPermissions(path("locked"),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST_F(EncryptTest, DataRoundTripsAndReportsWrongPasswords) {
  const QByteArray clear = fixture("clear_23.bin");
  const QByteArray encrypted = crypt.encryptDataWithPasswordError(clear, "Geheim123");
  EXPECT_EQ(encrypted, fixture("clear_23.bin.crypt"));
  EXPECT_EQ(crypt.decryptDataWithPasswordError(encrypted, "Geheim123"), clear);
  // Encryption refuses an empty password and also empty data. Both show only as an empty result,
  // which callers must therefore treat as failure.
  EXPECT_TRUE(crypt.encryptDataWithPasswordError(clear, "").isEmpty());
  EXPECT_TRUE(crypt.encryptDataWithPasswordError(QByteArray(), "p").isEmpty());

  KvErrorPtr error;
  EXPECT_TRUE(crypt.decryptDataWithPasswordError(encrypted, "wrong", &error).isEmpty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(), kvp::tr("_ERROR_DECRYPTING_DATA_WRONG_PASSWORD"));
  KvErrorPtr none;
  // A null password ends the call quietly, with an empty result and no error, whereas a wrong one
  // sets an error. The empty but non-null password further down counts as a real password.
  EXPECT_TRUE(crypt.decryptDataWithPasswordError(encrypted, QString(), &none).isEmpty());
  EXPECT_FALSE(none);

  // The empty password is a password for decryption (its key is the one openssl gave).
  const QByteArray emptyKey = QByteArray::fromHex(fixture("key_empty.hex").trimmed());
  Rijndael cipher;
  ASSERT_TRUE(
      cipher.SetKeyWithLength(reinterpret_cast<const unsigned char*>(emptyKey.constData()), 128));
  // Encryption does not accept the empty password, so its cipher text is built by hand from the
  // raw cipher: 5 + 9 = 14 bytes, padded to 16. The marker has to be appended here, since the
  // cipher knows nothing of it.
  const QByteArray plain = QByteArray("hello") + KvCFileEncryptDecrypt::kCheckMarker;
  QByteArray withEmpty(int(cipher.GetEncryptedSize(size_t(plain.size()))), '\0');
  cipher.EncryptToLengthInBytes(reinterpret_cast<const unsigned char*>(plain.constData()),
                                reinterpret_cast<unsigned char*>(withEmpty.data()),
                                size_t(plain.size()));
  EXPECT_EQ(crypt.decryptDataWithPasswordError(withEmpty, ""), "hello");
  EXPECT_EQ(KvCFileEncryptDecrypt::kCheckMarker.size(), 9);
}

// The key of the salted form, checked with python's hashlib at the shipped count; the older
// form's fixture still reads through the same call.
TEST_F(EncryptTest, SaltedDataMatchesPythonsPbkdf2AndTheOlderFormStillReads) {
  const ShippedKeyDerivation shipped;
  const QByteArray clear = fixture("clear_23.bin");
  const QString password = QString::fromUtf8("P\xc3\xa4sswort");
  const QByteArray encrypted = crypt.encryptSaltedDataWithPasswordError(clear, password);
  ASSERT_EQ(encrypted.size(), 25 + 48);  // header, then 23 + 9 bytes and the padding block
  EXPECT_TRUE(encrypted.startsWith(QByteArray("KVKF\x02", 5)));
  // The round count follows the 5 leading bytes, highest byte first: 0x000927c0 = 600,000. The 16
  // bytes of salt come after it, from offset 9 to the end of the 25-byte header.
  EXPECT_EQ(encrypted.mid(5, 4).toHex(), "000927c0");  // 600,000
  EXPECT_TRUE(KvCFileEncryptDecrypt::isSaltedData(encrypted));
  EXPECT_FALSE(KvCFileEncryptDecrypt::isSaltedData(fixture("clear_23.bin.crypt")));
  // The same text and password give another salt on each call, so unlike the older form this one
  // cannot be compared with a stored cipher text.
  EXPECT_NE(crypt.encryptSaltedDataWithPasswordError(clear, password).mid(9, 16),
            encrypted.mid(9, 16));

  QProcess python;
  // The salt is random, so the expected key has to be computed now, from the salt in this header.
  // It travels as hex text because raw bytes, zeros among them, cannot be passed as an argument.
  python.start("/usr/bin/python3",
               {"-c",
                "import hashlib,sys;print(hashlib.pbkdf2_hmac('sha256',sys.argv[1].encode(),"
                "bytes.fromhex(sys.argv[2]),600000,16).hex())",
                password, QString::fromLatin1(encrypted.mid(9, 16).toHex())});
  ASSERT_TRUE(python.waitForFinished(60000));
  const QByteArray key = QByteArray::fromHex(python.readAllStandardOutput().trimmed());
  // If Python printed an error instead of a key, the test stops here and does not read 16 bytes
  // from a shorter array.
  ASSERT_EQ(key.size(), 16);
  Rijndael cipher;
  ASSERT_TRUE(
      cipher.SetKeyWithLength(reinterpret_cast<const unsigned char*>(key.constData()), 128));
  QByteArray plain(48, '\0');
  // The cipher returns the length without padding: 48 bytes in, 32 out, which are the 23 clear
  // bytes and the 9 of the marker that the raw cipher leaves in place.
  ASSERT_EQ(cipher.DecryptToLengthInBytes(
                reinterpret_cast<const unsigned char*>(encrypted.constData() + 25),
                reinterpret_cast<unsigned char*>(plain.data()), 48),
            size_t(32));
  EXPECT_EQ(plain.left(32), clear + KvCFileEncryptDecrypt::kCheckMarker);

  EXPECT_EQ(crypt.decryptSaltedDataWithPasswordError(encrypted, password), clear);
  EXPECT_EQ(crypt.decryptSaltedDataWithPasswordError(fixture("clear_23.bin.crypt"), "Geheim123"),
            clear);
  KvErrorPtr error;
  EXPECT_TRUE(crypt.decryptSaltedDataWithPasswordError(encrypted, "wrong", &error).isEmpty());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(), kvp::tr("_ERROR_DECRYPTING_DATA_WRONG_PASSWORD"));
  // A damaged count is a wrong password, never a derivation of hours.
  QByteArray damaged = encrypted;
  // Offset 5 is the round count, which now reads 4,294,967,295.
  damaged.replace(5, 4, QByteArray("\xff\xff\xff\xff", 4));
  KvErrorPtr damagedError;
  EXPECT_TRUE(crypt.decryptSaltedDataWithPasswordError(damaged, password, &damagedError).isEmpty());
  EXPECT_TRUE(damagedError);
  EXPECT_TRUE(crypt.encryptSaltedDataWithPasswordError(clear, "").isEmpty());
}

// A header asking for more rounds than the bound is refused with a message saying so, before
// any derivation; counts up to it decrypt (a wrong count is a wrong password).
TEST_F(EncryptTest, SaltedDataAskingForTooManyRoundsIsRefusedWithoutADerivation) {
  const QByteArray clear("key dictionary");
  // A fixed salt and only 1000 rounds keep the derivations of this test short.
  const auto key = KvCFileEncryptDecrypt::SaltedKey::derive("pw", QByteArray(16, 's'), 1000);
  ASSERT_TRUE(key.isValid());
  const QByteArray encrypted = crypt.encryptSaltedDataWithKey(clear, key);
  ASSERT_EQ(KvCFileEncryptDecrypt::saltedDataIterations(encrypted), 1000);
  // Returns a copy of the cipher text with another count in its header, highest byte first: 1000
  // is 0x3e8 and is written as 00 00 03 e8. Salt and cipher text stay as they were.
  const auto withCount = [&](quint32 count) {
    QByteArray data = encrypted;
    for (int i = 0; i < 4; ++i) data[5 + i] = char((count >> (24 - 8 * i)) & 0xff);
    return data;
  };
  const quint32 bound = quint32(KvCFileEncryptDecrypt::kMaxSaltedDataIterations);
  EXPECT_EQ(bound, 2400000u);
  // Of the failing counts, 999 is derived and gives a key that does not fit, 0 fails without a
  // derivation but is reported as a wrong password, and those from `bound + 1` upwards get the
  // message about too many rounds.
  struct Row {
    quint32 count;
    bool refused;  // too many rounds: no derivation
    bool decrypts;
  } rows[] = {{1000, false, true},      {999, false, false},     {0, false, false},
              {bound + 1, true, false}, {20000000, true, false}, {0xffffffffu, true, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.count);
    // The counter goes on across derivations, the one for `key` included, so only the difference
    // over a single call says anything.
    const quint64 before = KvKeyDerivation::count();
    KvErrorPtr error;
    KvCFileEncryptDecrypt::SaltedKey used;
    const QByteArray result =
        crypt.decryptSaltedDataWithPasswordError(withCount(row.count), "pw", &error, &used);
    EXPECT_EQ(result, row.decrypts ? clear : QByteArray());
    EXPECT_EQ(used.isValid(), row.decrypts);
    // The condition groups as (refused or count is 0) ? 0 : 1, because || binds tighter than the
    // conditional operator.
    EXPECT_EQ(KvKeyDerivation::count() - before, row.refused || row.count == 0 ? 0u : 1u);
    if (row.decrypts) continue;
    ASSERT_TRUE(error);
    // The counts are widened to qint64 before formatting: 0xffffffff does not fit a signed 32-bit
    // number. The expected text uses the default locale's digit grouping, so the message has to be
    // formatted the same way.
    EXPECT_EQ(error->error_description(), row.refused
                                              ? kvp::tr("_ERROR_DECRYPTING_DATA_TOO_MANY_ROUNDS")
                                                    .arg(QLocale().toString(qint64(row.count)),
                                                         QLocale().toString(qint64(bound)))
                                              : kvp::tr("_ERROR_DECRYPTING_DATA_WRONG_PASSWORD"));
  }
}

// A kept key encrypts again without a derivation, with its salt and count in the header; the
// key that decrypted a file is handed back for that.
TEST_F(EncryptTest, AKeptKeyEncryptsAgainWithoutADerivation) {
  const QByteArray first = crypt.encryptSaltedDataWithPasswordError("first", "pw");
  KvCFileEncryptDecrypt::SaltedKey used;
  // Decrypting is what fills `used`; the key handed out belongs to the salt and count of this very
  // header.
  ASSERT_EQ(crypt.decryptSaltedDataWithPasswordError(first, "pw", nullptr, &used), "first");
  ASSERT_TRUE(used.isValid());
  EXPECT_EQ(used.salt(), first.mid(9, 16));
  EXPECT_EQ(used.iterations(), KvCFileEncryptDecrypt::saltedDataIterations(first));
  const quint64 before = KvKeyDerivation::count();
  const QByteArray second = crypt.encryptSaltedDataWithKey("second", used);
  EXPECT_EQ(KvKeyDerivation::count(), before);
  // The first 25 bytes are the whole header. A new salt here would no longer match the kept key,
  // and the password could not open the data again.
  EXPECT_EQ(second.left(25), first.left(25));
  EXPECT_EQ(crypt.decryptSaltedDataWithPasswordError(second, "pw"), "second");
  // Moved away, a key leaves nothing usable behind.
  const KvCFileEncryptDecrypt::SaltedKey moved = std::move(used);
  // Reading `used` after the move is intended: the key class promises an invalid source, and
  // encrypting with it gives an empty result instead of using leftover key bytes.
  EXPECT_FALSE(used.isValid());
  EXPECT_TRUE(crypt.encryptSaltedDataWithKey("third", used).isEmpty());
  EXPECT_FALSE(crypt.encryptSaltedDataWithKey("third", moved).isEmpty());
}

TEST_F(EncryptTest, EncryptionStopsWhenItsThreadIsAskedTo) {
  // Starts non-empty, so that an empty value at the end proves the encryption ran and returned
  // nothing.
  QByteArray result("unset");
  // The interruption is requested from inside the worker because QThread ignores the request for a
  // thread that is not running, and does not support it for the main thread.
  std::unique_ptr<QThread> worker(QThread::create([&] {
    QThread::currentThread()->requestInterruption();
    result = KvCFileEncryptDecrypt().encryptDataWithPasswordError(QByteArray(64 * 16, 'a'), "p");
  }));
  worker->start();
  // Waiting for the worker's end is what makes `result`, shared by reference, readable here
  // without a lock.
  worker->wait();
  EXPECT_TRUE(result.isEmpty());
}

class PreviousVersionTest : public EncryptTest {
 protected:
  // The base class has to run first, as it checks the temporary folder in which the parent and
  // target folders are created.
  void SetUp() override {
    EncryptTest::SetUp();
    // target folder inside a parent that must stay untouched
    QDir().mkpath(path("parent/target"));
  }
  // The file does not exist beforehand; the archive's other entries are unpacked into the same
  // folder beside it.
  QString target() const { return path("parent/target/imported.Kv3data"); }
};

TEST_F(PreviousVersionTest, HostileArchiveWritesNothingOutsideTheTarget) {
  KvErrorPtr error;
  const qint32 result = crypt.decryptKavaro3DatabaseFileAtPathToPathWithPasswordError(
      kvtest::fixturePath("fixtures/hostile.Kv3crypt"), target(), "Alt3Pass", &error);
  // Refused entries do not fail the import: the database was found, so the result is success
  // without an error.
  EXPECT_EQ(result, 1);
  EXPECT_FALSE(error);
  EXPECT_TRUE(readFile(target()).startsWith("SQLite format 3"));
  EXPECT_EQ(readFile(path("parent/target/images/pic.png")), "picture bytes");
  // Hidden entries are listed as well, so a dot file written beside the target folder would be
  // noticed.
  EXPECT_EQ(QDir(path("parent")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{"target"});
  EXPECT_EQ(
      QDir(path("parent/target")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
      (QStringList{"images", "imported.Kv3data", "link"}));
  // The link itself was refused, so "link/evil" became a plain file inside the target.
  EXPECT_FALSE(QFileInfo(path("parent/target/link")).isSymLink());
  EXPECT_FALSE(QFileInfo::exists("/tmp/evil"));
  EXPECT_FALSE(QFileInfo::exists("/abs"));
  // This path is two levels above the target folder, where an entry name climbing with ".." could
  // have ended up.
  EXPECT_FALSE(QFileInfo::exists(path("x")));
}

TEST_F(PreviousVersionTest, FailuresAreReportedAndNeverAsSuccess) {
  // With a cap of 8 bytes the same archive that imports well above loses its database entry and
  // must fail. The other cases allow 1 << 20 bytes (1 MiB), so there the content or the password
  // decides.
  const struct {
    const char* what;
    const char* file;
    const char* password;
    qint64 maxEntryBytes;
  } cases[] = {
      {"no database entry", "hostile.Kv3crypt", "Alt3Pass",
       8},  // the database entry is over the cap
      {"archive without database", "nodatabase.Kv3crypt", "Alt3Pass", 1 << 20},
      {"not an archive", "garbage.Kv3crypt", "Alt3Pass", 1 << 20},
      {"wrong password", "hostile.Kv3crypt", "wrong", 1 << 20},
  };
  for (const auto& c : cases) {
    // A new object for each case keeps its lowered limit away from the other rounds and from the
    // shared `crypt`.
    KvCFileEncryptDecrypt limited;
    KvCFileEncryptDecrypt::ArchiveLimits limits;
    limits.maxEntryBytes = c.maxEntryBytes;
    limited.setArchiveLimits(limits);
    KvErrorPtr error;
    const qint32 result = limited.decryptKavaro3DatabaseFileAtPathToPathWithPasswordError(
        kvtest::fixturePath(QStringLiteral("fixtures/") + c.file), target(), c.password, &error);
    EXPECT_NE(result, 1) << c.what;
    EXPECT_FALSE(QFile::exists(target())) << c.what;
    // No clear archive is left anywhere near the target.
    EXPECT_FALSE(QFile::exists(path("parent/target/imported.zip"))) << c.what;
    // A wrong password may be told by the return value alone, so no error object is demanded for
    // it. The std::string makes this a comparison of text; two char pointers would compare
    // addresses.
    if (std::string(c.what) != "wrong password") {
      EXPECT_TRUE(error) << c.what;
    }
    // Entries unpacked before a failure may remain, so the folder is emptied and created again,
    // and each case starts from the same state.
    QDir(path("parent/target")).removeRecursively();
    QDir().mkpath(path("parent/target"));
  }
}

TEST(Md5WrapperTest, DigestsOfBytesTextsAndFiles) {
  EXPECT_EQ(md5wrapper::hashit("abc"), "900150983cd24fb0d6963f7d28e17f72");  // RFC 1321 test suite
  EXPECT_EQ(md5wrapper::getHashFromString(""), "d41d8cd98f00b204e9800998ecf8427e");
  // A file that cannot be read gives the text "-1", which no 32-digit digest can equal; callers
  // have to test for it.
  EXPECT_EQ(md5wrapper::getHashFromFile("/nonexistent/file"), "-1");
  // The 23 bytes are passed with an explicit length. The temporary array behind the pointer lives
  // until the end of the full expression, long enough for the digest to be computed.
  EXPECT_EQ(md5wrapper::getHashFromFile(kvtest::fixturePath("fixtures/clear_23.bin")),
            md5wrapper::getHashFromBytes(
                reinterpret_cast<const unsigned char*>(fixture("clear_23.bin").constData()), 23));
}

}  // namespace
