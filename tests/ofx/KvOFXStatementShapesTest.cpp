// Statements whose transactions stand elsewhere than in their one transaction list, read by the
// OFX file import: every STMTTRN of the document is imported or named (left out with its reason,
// or counted in the refusal of its statement), as many as python3-ofxparse finds in the statement.
#include "KvCImportOFXAccount.h"
#include "KvCImportOFXStatement.h"
#include "KvOFXFileImportServices.h"
#include "KvOFXMessage.h"
#include "KvOFXStatementTransaction.h"

#include <QtCore/QJsonArray>
#include <QtCore/QMap>
#include <QtCore/QJsonDocument>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// How many transactions ofxparse finds in each account's statement (read and discarded), or
// none where ofxparse is missing or cannot read the document.
std::optional<QList<qsizetype>> ofxparseStatementCounts(const QByteArray& document) {
  // Runs a one-shot Python script: the document goes in on stdin and a JSON array such as [2,1]
  // comes back, one number per account. An empty list means a document without accounts, which
  // differs from none, where callers skip the comparison altogether.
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
  // The script reads stdin up to its end, so the write channel has to be closed before waiting;
  // left open, Python would block until the timeout and the comparison would be skipped without a
  // failure.
  python.closeWriteChannel();
  // A process that does not start, runs past 60 seconds or ends with a non-zero code gives none.
  // That covers the script's own 77 and the code 1 with which Python leaves on an uncaught parse
  // exception.
  if (!python.waitForFinished(60000) || python.exitCode() != 0) return std::nullopt;
  QList<qsizetype> counts;
  for (const QJsonValue& value : QJsonDocument::fromJson(python.readAllStandardOutput()).array())
    counts << qsizetype(value.toInt());
  return counts;
}

// `inside` goes in just before the closing tag, so another transaction passed there becomes a
// child of this one. Each element is closed, which lets the same body stand under the SGML and the
// XML header.
QByteArray transaction(const char* id, const QByteArray& inside = {}) {
  return "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><DTPOSTED>20250102</DTPOSTED>"
         "<TRNAMT>-1.00</TRNAMT><FITID>" +
         QByteArray(id) + "</FITID><NAME>Shop</NAME>" + inside + "</STMTTRN>\n";
}

// An empty argument still yields a list with its two dates, the shape of a statement period
// without transactions.
QByteArray list(const QByteArray& transactions) {
  return "<BANKTRANLIST><DTSTART>20250101</DTSTART><DTEND>20250131</DTEND>\n" + transactions +
         "</BANKTRANLIST>\n";
}

// The trailing empty line ends the SGML header block; the body is appended straight after it.
const QByteArray kSgmlHeader =
    "OFXHEADER:100\nDATA:OFXSGML\nVERSION:102\nSECURITY:NONE\n"
    "ENCODING:USASCII\nCHARSET:1252\nCOMPRESSION:NONE\n"
    "OLDFILEUID:NONE\nNEWFILEUID:NONE\n\n";
const QByteArray kXmlHeader =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" VERSION=\"211\" "
    "SECURITY=\"NONE\" OLDFILEUID=\"NONE\" NEWFILEUID=\"NONE\"?>\n";

TEST(KvOFXStatementShapes, EveryTransactionIsImportedOrNamed) {
  // Opens the document down to the statement and leaves OFX, the message set, the wrapper and the
  // statement open; `tail` closes them in reverse order. A case's text therefore always lands
  // directly inside STMTRS.
  const QByteArray head =
      "<OFX><BANKMSGSRSV1><STMTTRNRS><TRNUID>1</TRNUID><STATUS><CODE>0</CODE><SEVERITY>INFO"
      "</SEVERITY></STATUS><STMTRS><CURDEF>USD</CURDEF><BANKACCTFROM><BANKID>121000248</BANKID>"
      "<ACCTID>123</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\n";
  const QByteArray balance =
      "<LEDGERBAL><BALAMT>1.00</BALAMT><DTASOF>20250131</DTASOF></LEDGERBAL>\n";
  const QByteArray tail = "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>\n";
  const QByteArray a = transaction("A1") + transaction("A2");
  // Has no DTPOSTED, so it stands in the right place but cannot be imported: it must show up as
  // unfinished or incomplete, not as misplaced.
  const QByteArray lacking =
      "<STMTTRN><TRNTYPE>DEBIT</TRNTYPE><TRNAMT>-2.00</TRNAMT><FITID>L1</FITID></STMTTRN>\n";
  struct Case {
    const char* name;
    QByteArray statement;  // between the account and the end of the statement
    // Transaction IDs in the order of import. Empty in each case with a misplaced transaction,
    // because such a statement is refused as a whole, its well-placed transactions included.
    QStringList imported;
    // Counts only the transactions standing outside the list that is read: with A1 and A2 in the
    // first list and B1 and B2 in a second, it is 2, while the statement's total is 4.
    qsizetype misplaced;
  };
  // Nesting counts each transaction once: A1 beside N1 with N2 inside makes three in the file, of
  // which only N2 is misplaced. A second list is no reason for refusal while it is empty.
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
  for (const QByteArray& header : {kSgmlHeader, kXmlHeader}) {
    for (const Case& c : cases) {
      // The first 20 characters are enough to tell the two headers apart in a failure message.
      SCOPED_TRACE(header.left(20).toStdString() + " " + c.name);
      const QByteArray document = header + head + c.statement + tail;
      // The closing bracket in the pattern keeps the wrapper STMTTRNRS and the end tags out of the
      // count, so this is the number of transactions written into the document.
      const qsizetype inFile = document.count("<STMTTRN>");
      if (const auto oracle = ofxparseStatementCounts(document)) {
        // The braces build a list of one element, the expected count for the single account;
        // parentheses would build a list of `inFile` zeros.
        EXPECT_EQ(*oracle, QList<qsizetype>{inFile});
      }
      KvOFXErrorPtr error;
      const auto message = KvOFXFileImportServices::importOFXFileFromDataError(document, &error);
      // Even a statement to be refused must come back in a message, since the refusal is read from
      // its counts below. ASSERT ends the whole test here because the following lines dereference
      // the message.
      ASSERT_TRUE(message) << (error ? error->logDescription().toStdString() : std::string());
      ASSERT_EQ(message->accountsFound().size(), 1);
      const auto statement =
          message->statementsForBankAccount(message->accountsFound().first().get());
      ASSERT_TRUE(statement && statement->transactionsToImport());
      // Each document is complete down to its last end tag, so odd placement alone must not be
      // taken for a truncated file.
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
      // With the undated transaction, 2 imported and 1 named make 3; with two lists, 0 imported
      // and 4 named make 4. A transaction dropped silently would leave the sum short.
      EXPECT_EQ(ids.size() + named, inFile);
    }
  }
}

// Transactions outside every statement, and several statements in one wrapper, in each
// container the grammar has: every statement is read, and a transaction in none of them is
// counted, so that the file import refuses the file with the reason instead of losing it.
// ofxparse, which finds every statement wherever it stands, counts the same transactions in the
// statements wherever it and the import read the same statements.
TEST(KvOFXStatementShapes, TransactionsOutsideStatementsAreCounted) {
  const QByteArray balance =
      "<LEDGERBAL><BALAMT>1.00</BALAMT><DTASOF>20250131</DTASOF></LEDGERBAL>\n";
  const QByteArray status = "<STATUS><CODE>0</CODE><SEVERITY>INFO</SEVERITY></STATUS>";
  const auto bank = [&](const char* account, const QByteArray& transactions) {
    return "<STMTRS><CURDEF>USD</CURDEF><BANKACCTFROM><BANKID>121000248</BANKID><ACCTID>" +
           QByteArray(account) + "</ACCTID><ACCTTYPE>CHECKING</ACCTTYPE></BANKACCTFROM>\n" +
           list(transactions) + balance + "</STMTRS>\n";
  };
  const auto card = [&](const char* account, const QByteArray& transactions) {
    return "<CCSTMTRS><CURDEF>USD</CURDEF><CCACCTFROM><ACCTID>" + QByteArray(account) +
           "</ACCTID></CCACCTFROM>\n" + list(transactions) + balance + "</CCSTMTRS>\n";
  };
  // `inside` may hold several statements, or a statement followed by a stray transaction, all
  // sharing the one status of the wrapper.
  const auto wrapped = [&](const char* wrapper, const QByteArray& inside) {
    return "<" + QByteArray(wrapper) + "><TRNUID>1</TRNUID>" + status + inside + "</" +
           QByteArray(wrapper) + ">\n";
  };
  const auto bankSet = [&](const QByteArray& inside) {
    return "<BANKMSGSRSV1>" + inside + "</BANKMSGSRSV1>\n";
  };
  const auto cardSet = [&](const QByteArray& inside) {
    return "<CREDITCARDMSGSRSV1>" + inside + "</CREDITCARDMSGSRSV1>\n";
  };
  // Two places for a stray transaction: `inResponse` stands within SONRS, `inSet` after it but
  // still within the message set.
  const auto signOn = [&](const QByteArray& inResponse, const QByteArray& inSet) {
    return "<SIGNONMSGSRSV1><SONRS>" + status +
           "<DTSERVER>20250131</DTSERVER><LANGUAGE>ENG</LANGUAGE>" + inResponse + "</SONRS>" +
           inSet + "</SIGNONMSGSRSV1>\n";
  };
  const QByteArray two = transaction("A1") + transaction("A2");
  const QByteArray one = transaction("B1");
  const QByteArray x = transaction("X1");
  const QByteArray statement = bankSet(wrapped("STMTTRNRS", bank("111", two)));
  struct Case {
    const char* name;
    // Joined in this order inside the OFX element, so `afterMessages` is a child of the document
    // itself, outside each message set.
    QByteArray signOn, messages, afterMessages;
    QMap<QString, qsizetype> imported;  // account → transactions
    // Transactions that belong to no statement. When it is not 0, `imported` is left empty in the
    // case, though the statements may still hold transactions of their own.
    qsizetype outside;
    bool ofxparseReadsTheSame;
  };
  const QList<Case> cases{
      {"one bank statement", signOn({}, {}), statement, {}, {{"111", 2}}, 0, true},
      {"after the statement in its wrapper",
       signOn({}, {}),
       bankSet(wrapped("STMTTRNRS", bank("111", two) + x)),
       {},
       {},
       1,
       true},
      {"in the message set",
       signOn({}, {}),
       bankSet(wrapped("STMTTRNRS", bank("111", two)) + x),
       {},
       {},
       1,
       true},
      {"in the document", signOn({}, {}), statement, x, {}, 1, true},
      {"in the sign-on response", signOn(x, {}), statement, {}, {}, 1, true},
      {"in the sign-on message set", signOn({}, x), statement, {}, {}, 1, true},
      {"two bank statements in one wrapper",
       signOn({}, {}),
       bankSet(wrapped("STMTTRNRS", bank("111", two) + bank("222", one))),
       {},
       {{"111", 2}, {"222", 1}},
       0,
       true},
      {"two bank statements in one wrapper beside a card statement",
       signOn({}, {}),
       bankSet(wrapped("STMTTRNRS", bank("111", two) + bank("222", one))) +
           cardSet(wrapped("CCSTMTTRNRS", card("333", transaction("C1") + transaction("C2")))),
       {},
       {{"111", 2}, {"222", 1}, {"333", 2}},
       0,
       true},
      {"a card statement",
       signOn({}, {}),
       cardSet(wrapped("CCSTMTTRNRS", card("333", two))),
       {},
       {{"333", 2}},
       0,
       true},
      {"two card statements in one wrapper",
       signOn({}, {}),
       cardSet(wrapped("CCSTMTTRNRS", card("333", two) + card("444", one))),
       {},
       {{"333", 2}, {"444", 1}},
       0,
       true},
      {"after the card statement in its wrapper",
       signOn({}, {}),
       cardSet(wrapped("CCSTMTTRNRS", card("333", two) + x)),
       {},
       {},
       1,
       true},
      {"a bank statement and a transaction in the card message set",
       signOn({}, {}),
       statement + cardSet(x),
       {},
       {},
       1,
       true},
      // ofxparse finds the card statement wherever it stands; the import reads card statements
      // in their own message set only, so the file is refused, its transactions counted.
      {"a card statement in the bank message set",
       signOn({}, {}),
       bankSet(wrapped("CCSTMTTRNRS", card("333", two))),
       {},
       {},
       2,
       false},
  };
  for (const QByteArray& header : {kSgmlHeader, kXmlHeader}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(header.left(20).toStdString() + " " + c.name);
      const QByteArray document =
          header + "<OFX>" + c.signOn + c.messages + c.afterMessages + "</OFX>\n";
      const qsizetype inFile = document.count("<STMTTRN>");
      KvOFXErrorPtr error;
      const auto message = KvOFXFileImportServices::importOFXFileFromDataError(document, &error);
      // A stray transaction does not make this call fail: the message is still returned and
      // carries the count that the next check reads.
      ASSERT_TRUE(message) << (error ? error->logDescription().toStdString() : std::string());
      EXPECT_EQ(message->transactionsOutsideStatements(), c.outside);
      QMap<QString, qsizetype> imported;
      QList<qsizetype> inStatements;
      qsizetype counted = 0;
      for (const auto& account : message->accountsFound()) {
        // The account list mixes bank and card accounts, so the bank lookup is tried first and the
        // card lookup only when it finds nothing.
        auto statement = message->statementsForBankAccount(account.get());
        if (!statement) statement = message->statementsForCreditCardAccount(account.get());
        ASSERT_TRUE(statement);
        counted += statement->allTransactionCount();
        inStatements << statement->allTransactionCount();
        // With a transaction outside, the map stays empty to match the case, while `counted` still
        // takes in the statements: for the stray in the document, 2 in account 111 and 1 outside
        // make the 3 in the file.
        if (c.outside == 0)
          imported[account->accountID()] = statement->transactionsToImport()->size();
      }
      EXPECT_EQ(imported, c.imported);
      // Each transaction is in a statement or counted outside.
      EXPECT_EQ(counted + message->transactionsOutsideStatements(), inFile);
      if (const auto oracle = ofxparseStatementCounts(document)) {
        QList<qsizetype> expected = *oracle;
        // Both lists are sorted because the two readers need not report accounts in the same
        // order; only the set of counts per statement matters, so 2, 1, 2 is compared as 1, 2, 2.
        std::sort(expected.begin(), expected.end());
        std::sort(inStatements.begin(), inStatements.end());
        // The flag is checked in both directions. For the card statement in the bank message set
        // ofxparse should report 2 while the import has no transaction in a statement; if the two
        // ever agreed, the case would fail until its flag is changed.
        if (c.ofxparseReadsTheSame)
          EXPECT_EQ(inStatements, expected);
        else
          EXPECT_NE(inStatements, expected);
      }
    }
  }
}

}  // namespace
