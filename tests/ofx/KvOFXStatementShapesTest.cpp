// Statements whose transactions stand elsewhere than in their one transaction list, read by the
// OFX file import: every STMTTRN of the document is imported or named (left out with its reason,
// or counted in the refusal of its statement), as many as python3-ofxparse finds in the statement.
#include "KvCImportOFXStatement.h"
#include "KvOFXFileImportServices.h"
#include "KvOFXMessage.h"
#include "KvOFXStatementTransaction.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

namespace {

// How many transactions ofxparse finds in each account's statement (read and discarded), or
// none where ofxparse is missing or cannot read the document.
std::optional<QList<qsizetype>> ofxparseStatementCounts(const QByteArray& document) {
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import io, json, sys
try:
    import ofxparse
except ImportError:
    sys.exit(77)
ofx = ofxparse.OfxParser.parse(io.BytesIO(sys.stdin.buffer.read()))
print(json.dumps([len(a.statement.transactions) + len(a.statement.discarded_entries)
                  for a in ofx.accounts]))
)")});
  python.write(document);
  python.closeWriteChannel();
  if (!python.waitForFinished(60000) || python.exitCode() != 0) return std::nullopt;
  QList<qsizetype> counts;
  for (const QJsonValue& value : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
    counts << qsizetype(value.toInt());
  return counts;
}

TEST(KvOFXStatementShapes, EveryTransactionIsImportedOrNamed) {
  const auto transaction = [](const char* id, const QByteArray& inside = {}) {
    return "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20250102</DTPOSTED>"
           "<TRNAMT>-1.00</TRNAMT><FITID>" +
           QByteArray(id) + "</FITID><NAME>Shop</NAME>" + inside + "</STMTTRN>\n";
  };
  const auto list = [](const QByteArray& transactions) {
    return "<BANKTRANLIST><DTSTART>20250101</DTSTART><DTEND>20250131</DTEND>\n" + transactions +
           "</BANKTRANLIST>\n";
  };
  const QByteArray head =
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO"
      "</SEVERITY></STATUS><STMTRS><CURDEF>USD</CURDEF><BANKACCTFROM><BANKID>121000248</BANKID>"
      "<ACCTID>123</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\n";
  const QByteArray balance =
      "<LEDGERBAL><BALAMT>1.00</BALAMT><DTASOF>20250131</DTASOF></LEDGERBAL>\n";
  const QByteArray tail = "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
  const QByteArray a = transaction("A1") + transaction("A2");
  const QByteArray lacking =
      "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><TRNAMT>-2.00</TRNAMT><FITID>L1</FITID></STMTTRN>\n";
  struct Case {
    const char* name;
    QByteArray statement;  // between the account and the end of the statement
    QStringList imported;
    qsizetype misplaced;
  };
  const QList<Case> cases{
      {"one list", list(a) + balance, {"A1", "A2"}, 0},
      {"one list, a transaction lacking its date", list(a + lacking) + balance, {"A1", "A2"}, 0},
      {"two lists", list(a) + list(transaction("B1") + transaction("B2")) + balance, {}, 2},
      {"a second list without transactions", list(a) + list({}) + balance, {"A1", "A2"}, 0},
      {"transactions after the list",
       list(a) + transaction("C1") + transaction("C2") + balance,
       {},
       2},
      {"a transaction before the list", transaction("C1") + list(a) + balance, {}, 1},
      {"a transaction inside a transaction",
       list(transaction("A1") + transaction("N1", transaction("N2"))) + balance,
       {},
       1},
      {"a transaction inside the balance",
       list(a) + "<LEDGERBAL><BALAMT>1.00</BALAMT><DTASOF>20250131</DTASOF>" + transaction("L2") +
           "</LEDGERBAL>\n",
       {},
       1},
      {"a list inside the list", list(a + list(transaction("D1"))) + balance, {}, 1},
  };
  const QByteArray sgmlHeader =
      "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\n"
      "ENCODING:USASCII\nCHARSET:1252\nCOMPRESSION:NONE\n"
      "OLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";
  const QByteArray xmlHeader =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" "
      "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n";
  for (const QByteArray& header : {sgmlHeader, xmlHeader}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(header.left(20).toStdString() + " " + c.name);
      const QByteArray document = header + head + c.statement + tail;
      const qsizetype inFile = document.count("<STMTTRN>");
      if (const auto oracle = ofxparseStatementCounts(document)) {
        EXPECT_EQ(*oracle, QList<qsizetype>{inFile});
      }
      KvOFXErrorPtr error;
      const auto message = KvOFXFileImportServices::importOFXFileFromDataError(document, &error);
      ASSERT_TRUE(message) << (error ? error->logDescription().toStdString() : std::string());
      ASSERT_EQ(message->accountsFound().size(), 1);
      const auto statement =
          message->statementsForBankAccount(message->accountsFound().first().get());
      ASSERT_TRUE(statement && statement->transactionsToImport());
      EXPECT_FALSE(statement->isCutShort());
      QStringList ids;
      for (const auto& t : *statement->transactionsToImport()) ids << t->fiTransactionID();
      EXPECT_EQ(ids, c.imported);
      EXPECT_EQ(statement->misplacedTransactionCount(), c.misplaced);
      EXPECT_EQ(statement->allTransactionCount(), inFile);
      // Imported + named: the refusal of the statement names all of them, otherwise each left
      // out is named with its reason.
      const qsizetype named =
          statement->misplacedTransactionCount() > 0
              ? statement->allTransactionCount()
              : statement->unfinishedTransactionCount() + statement->incompleteTransactionCount();
      EXPECT_EQ(ids.size() + named, inFile);
    }
  }
}

}  // namespace
