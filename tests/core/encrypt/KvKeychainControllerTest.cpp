/*
 * Drives the keychain controller mostly against its file store: passwords are encrypted under an
 * application key, encoded as base64 and kept by service and account name. The fixture selects
 * that store through an environment variable and deletes its file before and after each of its
 * tests, so none sees another's items. The variable and the user defaults belong to the whole
 * process, so a test that changes a setting must remove it again. Further tests cover a damaged
 * file, an unreachable keychain service and the texts shown when a store refuses.
 */
#include "KvFileKeychainStore.h"
#include "KvKeychainController.h"
#include "Localization.h"
#include "PropertyList.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using KC = KvKeychainController;

class KeychainTest : public testing::Test {
 protected:
  void SetUp() override {
    // Set anew before each test, because one test below removes the variable to reach the real
    // service.
    qputenv("KAVARO_KEYCHAIN", "file");
    QCoreApplication::setApplicationName("Kavaro");
    QFile::remove(KvFileKeychainStore::defaultFilePath());
  }
  void TearDown() override { QFile::remove(KvFileKeychainStore::defaultFilePath()); }
};

// Stands in for an online account with fixed parts that form the account name "280-B-U". Only the
// kind varies, and it decides whether there is a password to delete.
class Provider : public KvKeychainOnlineProvider {
 public:
  explicit Provider(Kind kind) : kind_(kind) {}
  Kind keychainProviderKind() const override { return kind_; }
  QString user_id() const override { return "U"; }
  QString keychainBankID() const override { return "B"; }
  qint32 country_id() const override { return 280; }

 private:
  Kind kind_;
};

// Values checked with `openssl enc -aes-128-cbc` and `base64` (fixtures/make_keychain_fixtures.sh).
TEST_F(KeychainTest, StoredValuesMatchTheOpensslCommandLine) {
  QFile file(kvtest::fixturePath("fixtures/keychain_values.txt"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  int lines = 0;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    const QList<QByteArray> parts = line.split('\t');
    ASSERT_EQ(parts.size(), 2);
    const QString password = QString::fromUtf8(parts[0]);
    const QByteArray value = KC::createEncryptedAndEncodedPasswordDataFromString(password);
    // An exact comparison works only because the same password under the same key gives the same
    // bytes each time. A change to the encryption that varied its output would break this line,
    // though the way back might still work.
    EXPECT_EQ(value, parts[1]) << parts[0].toStdString();
    const QByteArray decoded = QByteArray::fromBase64(value);
    // Padding fills even a short password up to a whole 16-byte block. The lower bound is needed
    // beside the remainder check, since an empty result has remainder 0 as well.
    EXPECT_GE(decoded.size(), 16);
    EXPECT_EQ(decoded.size() % 16, 0);
    EXPECT_EQ(KC::createPasswordStringFromKeychainData(parts[1]), password);
    ++lines;
  }
  // Without this count, an empty fixture would pass with no value checked.
  EXPECT_EQ(lines, 3);
  EXPECT_TRUE(KC::createPasswordStringFromKeychainData("not base64!").isNull());
  // Valid base64, but 24 characters decode to 18 bytes, which is no whole number of 16-byte
  // blocks.
  EXPECT_TRUE(KC::createPasswordStringFromKeychainData(QByteArray(24, 'A')).isNull());
  // The bytes FF FE under the application key (openssl enc -aes-128-cbc, as above): they decrypt,
  // but are no UTF-8 text.
  EXPECT_TRUE(KC::createPasswordStringFromKeychainData("ar3nCYpiImJ4HBSXpvlI2U==").isNull());
}

TEST_F(KeychainTest, StoresReadsListsAndDeletes) {
  EXPECT_EQ(KC::hbciPinServiceName(), "Kavaro: HBCI-PIN");
  EXPECT_EQ(KC::ofxPinServiceName(), "Kavaro: OFX-PW");
  EXPECT_EQ(KC::databasePasswordServiceName(), "Kavaro: DB-PW");
  EXPECT_EQ(KC::databasePasswordSecureEnclaveServiceName(), "Kavaro: DB-PW-LA");
  const QString account = KC::keychainAccountStringForUserIDBankIDCountryID("U", "B", "280");
  // The name runs country, bank, user, the reverse of the argument order. Stored items are found
  // by this string, so another order or separator would lose them.
  EXPECT_EQ(account, "280-B-U");
  // An empty part gives a null name instead of "280--U".
  EXPECT_TRUE(KC::keychainAccountStringForUserIDBankIDCountryID("U", "", "280").isNull());

  KvErrorPtr error;
  EXPECT_TRUE(KC::addOrUpdatePasswordForServiceAccountPassword(KC::hbciPinServiceName(), account,
                                                               "12345", &error));
  EXPECT_FALSE(error);
  // A second add for the same service and account is refused and the first password stays,
  // although the method's name speaks of updating.
  EXPECT_FALSE(
      KC::addOrUpdatePasswordForServiceAccountPassword(KC::hbciPinServiceName(), account, "other"));
  EXPECT_EQ(KC::getPasswordForServiceAccount(KC::hbciPinServiceName(), account), "12345");
  EXPECT_EQ(KC::getHbciPinNames(), QStringList{"280-B-U"});
  EXPECT_TRUE(KC::addOrUpdatePasswordForServiceAccountPassword(KC::genericServiceName(), "ident",
                                                               "secret"));
  EXPECT_EQ(KC::getGenericPasswordWithIdentifier("ident"), "secret");
  EXPECT_EQ(KC::getGenericPasswordNames(), QStringList{"ident"});

  // A lookup that finds no item answers an empty string that is not null, whereas one without a
  // service name answers null. Callers can tell the two apart only with isNull(), as QString
  // treats them as equal in a comparison.
  const QString missing = KC::getPasswordForServiceAccount(KC::ofxPinServiceName(), account);
  EXPECT_TRUE(missing.isEmpty());
  EXPECT_FALSE(missing.isNull());
  EXPECT_TRUE(KC::getPasswordForServiceAccount("", account).isNull());
  EXPECT_TRUE(KC::getOFXPinNames().isEmpty());
  EXPECT_FALSE(KC::addOrUpdatePasswordForServiceAccountPassword(KC::hbciPinServiceName(), "", "x"));
  // An account name the file cannot hold is refused; the items already stored stay readable.
  EXPECT_FALSE(
      KC::addOrUpdatePasswordForServiceAccountPassword(KC::genericServiceName(), "bell\x07", "x"));
  EXPECT_EQ(KC::getGenericPasswordWithIdentifier("ident"), "secret");
  EXPECT_EQ(KC::getPasswordForServiceAccount(KC::hbciPinServiceName(), account), "12345");

  // The file holds no clear password and only its owner may read it.
  QFile file(KvFileKeychainStore::defaultFilePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("12345"));
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(file.fileName()).constData(), &st), 0);
  // The mask keeps just the permission bits: read and write for the owner, nothing for the group
  // or others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const Provider other(KvKeychainOnlineProvider::Kind::Other);
  // A provider of another kind, a null provider and an empty bank each report false. The item
  // stored above must survive these three calls, since the next deletion relies on it.
  EXPECT_FALSE(KC::deletePasswordForOnlineProvider(&other));
  EXPECT_FALSE(KC::deletePasswordForOnlineProvider(nullptr));
  EXPECT_FALSE(KC::deleteHBCIPasswordForUserIDBankIDCountryID("U", "", "280"));
  const Provider hbci(KvKeychainOnlineProvider::Kind::HBCI);
  // The provider's parts lead to "280-B-U", the account stored at the start of this test. The
  // first call removes the item, so the second finds nothing and reports false.
  EXPECT_TRUE(KC::deletePasswordForOnlineProvider(&hbci));
  EXPECT_FALSE(KC::deletePasswordForOnlineProvider(&hbci));
  EXPECT_EQ(KC::getPasswordForServiceAccount(KC::hbciPinServiceName(), account), "");
}

TEST_F(KeychainTest, ApplicationKeyComesFromTheSetting) {
  kvp::UserDefaults& defaults = kvp::UserDefaults::standardUserDefaults();
  const QByteArray standard = KC::createEncryptedAndEncodedPasswordDataFromString("1234");
  // The setting takes effect on the next call, so the key is not fixed at first use. Reading the
  // new value back works only while this setting is in place.
  defaults.setObjectForKey(QStringLiteral("0123456789abcdef"), KC::kApplicationKeySettingKey);
  const QByteArray other = KC::createEncryptedAndEncodedPasswordDataFromString("1234");
  EXPECT_NE(other, standard);
  EXPECT_EQ(KC::createPasswordStringFromKeychainData(other), "1234");
  defaults.setObjectForKey(QStringLiteral("short"), KC::kApplicationKeySettingKey);
  KvErrorPtr error;
  // A key of five characters is refused with an error and an empty result; it is neither padded
  // nor replaced by the standard key.
  EXPECT_TRUE(KC::createEncryptedAndEncodedPasswordDataFromString("1234", &error).isEmpty());
  EXPECT_TRUE(error);
  // The checks above are EXPECT, which do not leave the test, so the setting is removed even after
  // one fails. The last line shows that the standard key then applies again.
  defaults.removeObjectForKey(KC::kApplicationKeySettingKey);
  EXPECT_EQ(KC::createEncryptedAndEncodedPasswordDataFromString("1234"), standard);
}

TEST_F(KeychainTest, WithoutAServiceAndWithoutTheSettingStoringFailsLoudly) {
  qunsetenv("KAVARO_KEYCHAIN");
  // No session bus to answer.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kavaro-test-bus");
  KvErrorPtr error;
  EXPECT_FALSE(KC::addOrUpdatePasswordForServiceAccountPassword(KC::databasePasswordServiceName(),
                                                                "db1", "pw", &error));
  // Asserted because the next line dereferences the error.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(), kvp::tr("_ERROR_KEYCHAIN_UNAVAILABLE"));
  EXPECT_FALSE(QFile::exists(KvFileKeychainStore::defaultFilePath()));  // no silent fall-back

  // With the variable gone, this setting selects the file store. The store is chosen afresh after
  // the failed attempt, so the same process can go on to save the password.
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("file"),
                                                            KC::kStoreSettingKey);
  EXPECT_TRUE(KC::addOrUpdatePasswordForServiceAccountPassword(KC::databasePasswordServiceName(),
                                                               "db1", "pw"));
  EXPECT_EQ(KC::getDatabasePasswordNames(), QStringList{"db1"});
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(KC::kStoreSettingKey);
}

TEST_F(KeychainTest, DamagedFileIsNotOverwritten) {
  const QString path = KvFileKeychainStore::defaultFilePath();
  // The fixture removes only the file, and its folder may not exist yet; opening for writing would
  // not create it.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("<plist><array><dict><key>x</key>");
  // Closing flushes the buffered bytes to disk, so the controller meets the broken list and not an
  // empty file.
  file.close();
  EXPECT_FALSE(
      KC::addOrUpdatePasswordForServiceAccountPassword(KC::genericServiceName(), "a", "b"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The add has to fail before it writes. Treating an unreadable list as an empty one would
  // replace whatever items the file still holds.
  EXPECT_EQ(file.readAll(), "<plist><array><dict><key>x</key>");
}

}  // namespace

// A password that begins with U+FEFF comes back whole from the file store: the character is part
// of the password, not a byte-order mark to drop.
TEST_F(KeychainTest, KeepsALeadingByteOrderMarkCharacter) {
  const QString password = QString(QChar(0xFEFF)) + QStringLiteral("geheim");
  // Two such characters in a row: a reader that drops a single one would return the other
  // password, so the two stored items would read alike.
  const QString twice = QString(QChar(0xFEFF)) + password;
  // The first round trip leaves the store out and the later ones go through it, which shows on
  // which side a character was lost.
  EXPECT_EQ(KC::createPasswordStringFromKeychainData(
                KC::createEncryptedAndEncodedPasswordDataFromString(password)),
            password);
  ASSERT_TRUE(
      KC::addOrUpdatePasswordForServiceAccountPassword(KC::genericServiceName(), "bom", password));
  ASSERT_TRUE(
      KC::addOrUpdatePasswordForServiceAccountPassword(KC::genericServiceName(), "bom2", twice));
  EXPECT_EQ(KC::getGenericPasswordWithIdentifier("bom"), password);
  EXPECT_EQ(KC::getGenericPasswordWithIdentifier("bom2"), twice);
}

// What a store's refusal tells the user: a missing keyring by its name, any other text as the
// service gave it, never that no service answers.
TEST(KeychainFailureText, NamesWhatTheServiceSaid) {
  // The keyring's name is the last part of the object path, up to the closing quote. The first row
  // has curly quotes, written as UTF-8 bytes, and gives "login"; the second has straight quotes
  // with more text after them and gives "Default_keyring". A reason of blanks alone counts as
  // none.
  const struct {
    const char* said;
    QString shown;
  } cases[] = {
      {"Object does not exist at path "
       "\xe2\x80\x9c/org/freedesktop/secrets/collection/login\xe2\x80\x9d",
       kvp::tr("_KEYCHAIN_KEYRING_MISSING").arg("login")},
      {"Object does not exist at path \"/org/freedesktop/secrets/collection/Default_keyring\"; "
       "Prompt dismissed",
       kvp::tr("_KEYCHAIN_KEYRING_MISSING").arg("Default_keyring")},
      {"Cannot create an item in a locked collection",
       kvp::tr("_KEYCHAIN_STORE_REFUSED").arg("Cannot create an item in a locked collection")},
      {"  ", kvp::tr("_KEYCHAIN_STORE_REFUSED_WITHOUT_REASON")},
  };
  for (const auto& c : cases) {
    const QString shown = KC::userTextForStoreFailure(QString::fromUtf8(c.said));
    EXPECT_EQ(shown, c.shown) << c.said;
    // Text keys begin with an underscore. The comparison above could not notice a key without a
    // text, because both sides would then show the same bare key.
    EXPECT_FALSE(shown.startsWith('_')) << shown.toStdString();
    EXPECT_NE(shown, kvp::tr("_ERROR_KEYCHAIN_UNAVAILABLE"));
  }
}
