/*
 * Checks that SQL statements are logged when a user default is set at launch, and that the keys
 * used stay out of the log. The setting is fixed once a process has read it, so the test program
 * starts itself again with an environment variable set and a filter for a single test. That child
 * test sets the default and runs a few statements; the parent then searches its output.
 */
#include "CryptStoreConnection.h"
#include "CryptStoreSQLLog.h"
#include "LogCapture.h"
#include "TestEnvironment.h"

#include "UserDefaults.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

namespace {

const char childVariable[] = "KV_CRYPTSTORE_SQLLOG_CHILD";

// Uses two different keys that share the words "secret key", so that one search of the output
// covers both.
void prepareSomeStatements(const QString& folder) {
  CryptStoreConnection connection;
  ASSERT_TRUE(
      connection.open(folder + QStringLiteral("/log.db"), QStringLiteral("top secret key")));
  ASSERT_TRUE(connection.execute(QStringLiteral("CREATE TABLE T (x);")));
  ASSERT_TRUE(connection.attachDatabase(folder + QStringLiteral("/other.db"),
                                        QStringLiteral("other secret key"),
                                        QStringLiteral("encrypted")));
}

}  // namespace

// Runs only inside the child process started below: the default is set before the first
// statement of the process.
TEST(CryptStoreSQLLogChild, LogsEveryStatementWhenSetAtLaunch) {
  if (qEnvironmentVariableIsEmpty(childVariable)) GTEST_SKIP() << "runs in a child process";
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      true, QString::fromLatin1(CryptStoreSQLLog::userDefaultKey));
  QTemporaryDir folder;
  prepareSomeStatements(folder.path());
}

TEST(CryptStoreSQLLog, DefaultSetAtLaunchLogsStatementsButNeverKeys) {
  if (!qEnvironmentVariableIsEmpty(childVariable)) GTEST_SKIP();
  QProcess child;
  QProcessEnvironment environment = kvtest::childTestEnvironment();
  environment.insert(QString::fromLatin1(childVariable), QStringLiteral("1"));
  child.setProcessEnvironment(environment);
  child.start(
      QCoreApplication::applicationFilePath(),
      {QStringLiteral("--gtest_filter=CryptStoreSQLLogChild.LogsEveryStatementWhenSetAtLaunch")});
  ASSERT_TRUE(child.waitForFinished(60000));
  // A skipped test also exits with 0, so the output checks below are what prove that the
  // statements ran.
  EXPECT_EQ(child.exitCode(), 0);
  const QString output =
      QString::fromUtf8(child.readAllStandardError() + child.readAllStandardOutput());
  EXPECT_TRUE(output.contains(QStringLiteral("SQL DEBUG: CREATE TABLE T (x);")))
      << output.toStdString();
  EXPECT_TRUE(output.contains(QStringLiteral("SQL DEBUG: ATTACH DATABASE ? AS encrypted KEY ?;")))
      << output.toStdString();
  EXPECT_FALSE(output.contains(QStringLiteral("secret key"))) << output.toStdString();
}

TEST(CryptStoreSQLLog, SettingTheDefaultLaterHasNoEffect) {
  if (!qEnvironmentVariableIsEmpty(childVariable)) GTEST_SKIP();
  QTemporaryDir folder;
  // Asking before the change makes sure the setting has been read, so the change below comes too
  // late to count.
  const bool before = CryptStoreSQLLog::isEnabled();
  kvp::UserDefaults::standardUserDefaults().setBoolForKey(
      !before, QString::fromLatin1(CryptStoreSQLLog::userDefaultKey));
  EXPECT_EQ(CryptStoreSQLLog::isEnabled(), before);
  // Leaves no changed default behind for later tests.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(
      QString::fromLatin1(CryptStoreSQLLog::userDefaultKey));
}
