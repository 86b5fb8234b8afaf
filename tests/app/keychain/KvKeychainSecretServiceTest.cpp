#include "KvKeychainController.h"
#include "KvSecretServiceKeychainStore.h"

#include "TestEnvironment.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <gtest/gtest.h>

// Runs only inside run_with_secret_service: a Secret Service must answer here, so its absence
// fails instead of skipping.
TEST(SecretServiceKeychain, DatabasePasswordsAreStoredReadReplacedAndDeleted) {
  if (!qEnvironmentVariableIsEmpty("KV_KEYRING_WITHOUT_LOGIN"))
    GTEST_SKIP() << "needs the wrapper's login keyring";
  QString reason;
  ASSERT_TRUE(KvSecretServiceKeychainStore::isServiceAvailable(&reason)) << reason.toStdString();
  ASSERT_TRUE(qEnvironmentVariableIsEmpty("KAVARO_KEYCHAIN"));
  const QString service = KvKeychainController::databasePasswordServiceName();
  const QString account = QStringLiteral("6F1C2B9E-0000-4000-8000-00000000TEST");
  KvKeychainController::deletePasswordForServiceAccount(service, account);

  KvErrorPtr error;
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
      service, account, QString::fromUtf8("G\xc3\xa9heim 1"), &error))
      << (error ? error->description().toStdString() : "");
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(service, account),
            QString::fromUtf8("G\xc3\xa9heim 1"));
  EXPECT_TRUE(KvKeychainController::getDatabasePasswordNames().contains(account));
  // Adding does not replace; replacing is delete and add.
  EXPECT_FALSE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(service, account,
                                                                                  "other"));
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(service, account),
            QString::fromUtf8("G\xc3\xa9heim 1"));
  ASSERT_TRUE(KvKeychainController::deletePasswordForServiceAccount(service, account));
  ASSERT_TRUE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(service, account,
                                                                                 "new one"));
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(service, account), "new one");
  ASSERT_TRUE(KvKeychainController::deletePasswordForServiceAccount(service, account));
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(service, account), "");
  // Nothing went to the file store.
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  EXPECT_FALSE(QFileInfo::exists(config + "/Kavaro/keychain")) << config.toStdString();
}

// A service whose "default" alias names a keyring that does not exist (no login keyring made) and
// no prompt can make one: the store fails, and the error says what the service said in a
// sentence, not that no service answers. Nothing is stored anywhere.
TEST(SecretServiceKeychainWithoutLogin, StoringFailsNamingTheMissingKeyring) {
  if (qEnvironmentVariableIsEmpty("KV_KEYRING_WITHOUT_LOGIN"))
    GTEST_SKIP() << "runs in the wrapper's service without a login keyring";
  QString reason;
  ASSERT_TRUE(KvSecretServiceKeychainStore::isServiceAvailable(&reason)) << reason.toStdString();
  const QString service = KvKeychainController::databasePasswordServiceName();
  const QString account = QStringLiteral("6F1C2B9E-0000-4000-8000-0000000NOKEY");
  KvErrorPtr error;
  EXPECT_FALSE(KvKeychainController::addOrUpdatePasswordForServiceAccountPassword(
      service, account, "secret", &error));
  ASSERT_TRUE(error);
  const QString said = error->subErrors().isEmpty()
                           ? error->error_description()
                           : error->subErrors().last()->error_description();
  EXPECT_TRUE(said.contains(QString::fromUtf8("“login”"))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("no secret service"), Qt::CaseInsensitive))
      << said.toStdString();
  EXPECT_EQ(KvKeychainController::getPasswordForServiceAccount(service, account), "");
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  EXPECT_FALSE(QFileInfo::exists(config + "/Kavaro/keychain"));
}

// The shared test main keeps tests away from any session bus; this one needs the private bus
// its wrapper started, so it keeps the bus address and the store choice of the environment.
int main(int argc, char** argv) {
  const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  kvtest::setUpTemporaryHome();
  qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
  qunsetenv("KAVARO_KEYCHAIN");
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
