/*
 * Runs each statement fixture through the installed import services and through a Python script
 * that reports what two other OFX readers find, then compares the account lists. Both sides are
 * brought to the same JSON shape, one object per account with bank, account, currency and
 * transaction count. The import services must be installed before the loop, because the import is
 * reached through the installed instance and not through a local object.
 */
#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "KvCImportOFXAccount.h"
#include "KvCImportOFXMessage.h"
#include "KvCImportOFXServices.h"
#include "KvCImportOFXStatement.h"
#include "KvOFXFileImportServices.h"
#include "OFXTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

// The accounts the file import finds in the generated 1.x and 2.x statement files, read through
// the installed file-import services, equal what ofxdump (libofx) and ofxparse find: bank,
// account number, currency and number of transactions, in order. A tool that reads nothing of
// a file is not compared for it.
TEST(KvOFXFileImportAccounts, AgreeWithOfxdumpAndOfxparse) {
  const auto previous = KvCImportOFXServices::installed();
  KvCImportOFXServices::install(std::make_shared<KvOFXFileImportServices>());
  const QStringList files = QDir(QStringLiteral(KV_TEST_DATA_DIR "/fixtures"))
                                .entryList({QStringLiteral("stmt_*.ofx")}, QDir::Files, QDir::Name);
  ASSERT_GE(files.size(), 8);
  int compared = 0;
  for (const QString& name : files) {
    SCOPED_TRACE(name.toStdString());
    const QString path =
        QFileInfo(QStringLiteral(KV_TEST_DATA_DIR "/fixtures/") + name).absoluteFilePath();
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(KV_TEST_DATA_DIR "/oracle/ofx_accounts_oracle.py"), path});
    ASSERT_TRUE(python.waitForFinished(60000));
    // The script uses exit code 77 to say that a reader is not installed, which skips the test;
    // any other code but 0 is a failure.
    if (python.exitCode() == 77) GTEST_SKIP() << "ofxdump or ofxparse missing";
    ASSERT_EQ(python.exitCode(), 0);
    const QJsonObject oracle = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

    std::shared_ptr<const KvLibraryError> error;
    const auto message =
        KvCImportOFXServices::installed()->importOFXFileFromURL(QUrl::fromLocalFile(path), &error);
    ASSERT_TRUE(message);
    QJsonArray ours;
    for (const auto& account : message->accountsFound()) {
      // An account does not say here which kind it is, so the bank lookup is tried first and the
      // credit card lookup second. An account without a statement is left out of the comparison.
      auto statement = message->statementsForBankAccount(account.get());
      if (!statement) statement = message->statementsForCreditCardAccount(account.get());
      if (!statement) continue;
      // QJsonObject keeps its keys sorted, so the compact texts compared below do not depend on
      // the order written here. A missing transaction list counts as 0.
      ours.append(QJsonObject{{"bank", account->bankID()},
                              {"account", account->accountID()},
                              {"currency", statement->defaultCurrency()},
                              {"transactions", int(statement->statementTransactions()
                                                       ? statement->statementTransactions()->size()
                                                       : 0)}});
    }
    EXPECT_FALSE(ours.isEmpty());
    for (const QString& tool : {QStringLiteral("ofxdump"), QStringLiteral("ofxparse")}) {
      const QJsonArray theirs = oracle.value(tool).toArray();
      if (theirs.isEmpty()) continue;
      // This counts readings and not files: eight files with two tools give at most 16.
      ++compared;
      EXPECT_EQ(QJsonDocument(ours).toJson(QJsonDocument::Compact),
                QJsonDocument(theirs).toJson(QJsonDocument::Compact))
          << tool.toStdString();
    }
  }
  // Skipped empty readings must not let the test pass with little compared, hence the lower bound.
  EXPECT_GE(compared, 10);
  KvCImportOFXServices::install(previous);
}
