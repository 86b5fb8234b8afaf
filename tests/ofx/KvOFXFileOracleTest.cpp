// What the OFX file import reads of each statement fixture (the message of the parse result, its
// accounts and their statements) against two independent readers: ofxdump of libofx, through a
// committed script, and python3-ofxparse, whose readings the parser oracle keeps up to date.
#include "KvOFXBankAccount.h"
#include "KvOFXMessage.h"
#include "KvOFXParser.h"
#include "KvOFXPayee.h"
#include "KvOFXStatementResponse.h"
#include "KvOFXStatementTransaction.h"
#include "OFXTestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

namespace {

// ofxdump reads every 1.x and 2.x fixture but the UTF-16 ones.
const char* const fixtures[] = {"stmt_102_ascii.ofx", "stmt_102_one.ofx",  "stmt_102_zero.ofx",
                                "stmt_102_1252.ofx",  "stmt_151_utf8.ofx", "stmt_211.ofx",
                                "stmt_211_utf8.ofx",  "stmt_bare.ofx"};

// Goes through the same two steps for both tests: parse the raw bytes, then build the message from
// the dictionary. Parse error details are dropped, so callers have to check the returned pointer
// first.
std::shared_ptr<KvOFXMessage> messageOf(const char* fixture) {
  return KvOFXMessage::messageWithParserDict(
      KvOFXParser(ofxtest::readFixture(QString::fromLatin1(fixture))).parseWithError(nullptr));
}

// Compares numbers and not spellings, so 12.5 and 12.50 agree. Text that is no number, or a
// missing amount, counts as a difference.
bool sameAmount(const QString& text, const std::optional<kvp::Decimal>& amount) {
  bool ok = false;
  const kvp::Decimal expected = kvp::Decimal::fromString(text, &ok);
  return ok && amount && expected == *amount;
}

// The NAME of the transaction, or that of its PAYEE aggregate.
QString nameOf(const KvOFXStatementTransaction& transaction) {
  // The aggregate is consulted only when the plain name is empty; with neither, the empty name is
  // returned.
  if (transaction.payeeName().isEmpty() && transaction.payee()) return transaction.payee()->name();
  return transaction.payeeName();
}

// The import stores the bank's own wall clock as if it were UTC. Taking the day in local time
// could move a posting near midnight to the neighbouring day.
QString day(const QDateTime& date) { return date.toUTC().date().toString(Qt::ISODate); }

TEST(KvOFXFileOracle, StatementsAgreeWithOfxdump) {
  if (!QFile::exists("/usr/bin/ofxdump")) GTEST_SKIP() << "ofxdump missing";
  for (const char* fixture : fixtures) {
    SCOPED_TRACE(fixture);
    QProcess process;
    process.start("/usr/bin/python3",
                  {QStringLiteral(KV_TEST_DATA_DIR "/oracle/ofxdump_reading.py"),
                   ofxtest::fixturePath(fixture)});
    // There is no time limit, so a reader that hangs would hang the test as well.
    ASSERT_TRUE(process.waitForFinished(-1));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QJsonObject dump = QJsonDocument::fromJson(process.readAllStandardOutput()).object();

    const auto message = messageOf(fixture);
    ASSERT_TRUE(message);
    const QJsonArray statements = dump.value("statements").toArray();
    // Equal counts are required before the loop, since accounts and statements are paired by
    // position and at(i) needs the index to be in range.
    ASSERT_EQ(message->accountsFound().size(), statements.size());
    QJsonArray expectedTransactions = dump.value("transactions").toArray();
    // The script gives the transactions of all statements as one flat list, so this index runs on
    // across accounts. With 3 and then 2 transactions, the first statement uses entries 0 to 2 and
    // the second 3 and 4.
    qsizetype next = 0;
    for (qsizetype i = 0; i < statements.size(); ++i) {
      const auto& account = message->accountsFound().at(i);
      const auto statement = std::dynamic_pointer_cast<KvOFXStatementResponse>(
          message->statementsForBankAccount(account.get()));
      // The cast gives null both when no statement was found for the account and when the response
      // is of another type.
      ASSERT_TRUE(statement);
      const QJsonObject s = statements.at(i).toObject();
      // The script's account text joins bank and account number with two spaces, so the same form
      // is built here.
      const QString accountText = account->bankID() + "  " + account->accountID();
      EXPECT_EQ(accountText, s.value("account").toString());
      EXPECT_EQ(statement->defaultCurrency(), s.value("currency").toString());
      EXPECT_TRUE(sameAmount(s.value("ledger").toString(), statement->ledgerBalanceAmount()))
          << s.value("ledger").toString().toStdString();
      for (const auto& transaction : *statement->statementTransactions()) {
        // Stops before reading past the end when the import finds more transactions than the
        // reader; the check after the loop catches the opposite case.
        ASSERT_LT(next, expectedTransactions.size());
        const QJsonObject t = expectedTransactions.at(next++).toObject();
        SCOPED_TRACE(t.value("id").toString().toStdString());
        EXPECT_EQ(accountText, t.value("account").toString());
        EXPECT_EQ(transaction->fiTransactionID(), t.value("id").toString());
        EXPECT_TRUE(sameAmount(t.value("amount").toString(), transaction->amount()))
            << t.value("amount").toString().toStdString();
        EXPECT_EQ(day(transaction->datePosted()), t.value("day").toString());
        // ofxdump reports NAME only, not the name inside a PAYEE aggregate.
        EXPECT_EQ(transaction->payeeName(), t.value("name").toString());
        EXPECT_EQ(transaction->memo(), t.value("memo").toString());
      }
    }
    EXPECT_EQ(next, expectedTransactions.size());
  }
}

TEST(KvOFXFileOracle, StatementsAgreeWithOfxparse) {
  int compared = 0;
  for (const char* fixture : fixtures) {
    QString name = QString::fromLatin1(fixture);
    // The stored reading lies beside its fixture: stmt_211.ofx becomes stmt_211.ofxparse.json.
    name.replace(".ofx", ".ofxparse.json");
    const QByteArray json = ofxtest::readFixture(name);
    if (json.isEmpty()) continue;  // ofxparse does not read this one
    SCOPED_TRACE(fixture);
    ++compared;
    const QJsonObject parsed = QJsonDocument::fromJson(json).object();
    const auto message = messageOf(fixture);
    ASSERT_TRUE(message);
    // The stored reading describes a single account, so a fixture with more than one could not be
    // compared this way.
    ASSERT_EQ(message->accountsFound().size(), 1);
    const auto& account = message->accountsFound().first();
    EXPECT_EQ(account->accountID(), parsed.value("account").toString());
    EXPECT_EQ(account->bankID(), parsed.value("routing").toString());
    const auto statement = std::dynamic_pointer_cast<KvOFXStatementResponse>(
        message->statementsForBankAccount(account.get()));
    ASSERT_TRUE(statement);
    // The currency codes are compared without regard to case, unlike in the ofxdump test.
    EXPECT_EQ(statement->defaultCurrency().toLower(),
              parsed.value("currency").toString().toLower());
    EXPECT_TRUE(sameAmount(parsed.value("balance").toString(), statement->ledgerBalanceAmount()));
    const QJsonArray transactions = parsed.value("transactions").toArray();
    // The sizes must agree first, because the loop uses one index for both lists.
    ASSERT_EQ(statement->statementTransactions()->size(), transactions.size());
    for (qsizetype i = 0; i < transactions.size(); ++i) {
      const QJsonObject t = transactions.at(i).toObject();
      const auto& transaction = statement->statementTransactions()->at(i);
      EXPECT_EQ(transaction->fiTransactionID(), t.value("id").toString());
      EXPECT_TRUE(sameAmount(t.value("amount").toString(), transaction->amount()));
      EXPECT_EQ(day(transaction->datePosted()), t.value("day").toString());
      EXPECT_EQ(transaction->memo(), t.value("memo").toString());
      // Here the name may come from the PAYEE aggregate, so nameOf is used where the ofxdump test
      // compares the plain name.
      EXPECT_EQ(nameOf(*transaction), t.value("payee").toString());
    }
  }
  // Missing readings are skipped silently, so this bound keeps the test from passing when the JSON
  // files are not found.
  EXPECT_GE(compared, 5);
}

}  // namespace
