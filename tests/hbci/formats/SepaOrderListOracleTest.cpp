// The pain documents inside the banks' SEPA order lists (scheduled transfers and standing
// orders), read by our parser and pain reader, against what hbci4java's SEPA parser reads from
// the same answers (tests/hbci/parser/oracle: documents of three pain.001 versions, one to three
// transactions, compact and indented, with the characters XML and FinTS escape).
#include "KvHBCIFormats.h"
#include "KvHBCISegmentHICDB.h"
#include "KvHBCISegmentHICSB.h"
#include "SepaPainMessageDocument.h"
#include "tests/hbci/parser/KvHBCIOracleAnswers.h"

#include <gtest/gtest.h>

namespace {

// hbci4java writes amounts as its decimal numbers print ("1.00", "606949758.13"); ours may drop
// trailing zeros. Both are compared without them.
QString plainAmount(QString text) {
  if (text.contains(QLatin1Char('.'))) {
    while (text.endsWith(QLatin1Char('0'))) text.chop(1);
    if (text.endsWith(QLatin1Char('.'))) text.chop(1);
  }
  return text;
}

// The order lists of an answer by segment number, with their pain documents.
QMap<qint64, std::shared_ptr<SepaPainMessageDocument>> orderLists(
    const QList<ParsedSegmentDict>& segments) {
  QMap<qint64, std::shared_ptr<SepaPainMessageDocument>> lists;
  for (const ParsedSegmentDict& s : segments) {
    const QVariant result = s.value(QStringLiteral("MessageParserResultSegment"));
    std::shared_ptr<KvHBCISegment> segment = result.value<std::shared_ptr<KvHBCISegmentHICSB>>();
    if (!segment) segment = result.value<std::shared_ptr<KvHBCISegmentHICDB>>();
    if (segment)
      lists.insert(segment->segmentNumber(),
                   std::dynamic_pointer_cast<SepaPainMessageDocument>(segment->sepaPainMessage()));
    const QVariant nested = s.value(QStringLiteral("CryptedSegments_Array"));
    if (nested.isValid()) {
      QList<ParsedSegmentDict> inner;
      for (const QVariant& v : nested.toList()) inner.append(v.toMap());
      lists.insert(orderLists(inner));
    }
  }
  return lists;
}

TEST(SepaOrderListOracle, EveryDocumentReadsAsHbci4javaReadsIt) {
  KvHBCIFormats::install();
  int documents = 0;
  int transactions = 0;
  for (const OracleAnswer& a :
       OracleAnswer::all(QStringLiteral("tests/hbci/parser/oracle/answers"))) {
    QString why;
    const auto segments = parseOracleAnswer(a.bytes, &why);
    ASSERT_TRUE(segments) << a.name.toStdString() << ": " << why.toStdString();
    const QMap<qint64, QString> paths = a.segmentPaths();
    const auto lists = orderLists(*segments);
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
      const QString where = a.name + QLatin1Char(' ') + paths.value(it.key());
      const QString pain = paths.value(it.key()) + QStringLiteral(".sepapain.pain");
      ASSERT_TRUE(it.value()) << where.toStdString() << ": no pain document";
      const SepaPainMessageDocument& doc = *it.value();
      auto theirs = [&](int row, const char* name) {
        const QString prefix = row == 0 ? pain : pain + QStringLiteral("_%1").arg(row + 1);
        return a.dump.value(prefix + QLatin1Char('.') + QLatin1String(name));
      };
      // hbci4java gives the debtor and the date with every transaction.
      ASSERT_FALSE(theirs(0, "src.iban").isEmpty()) << where.toStdString();
      EXPECT_EQ(doc.debtorName(), theirs(0, "src.name")) << where.toStdString();
      EXPECT_EQ(doc.debtorIBAN(), theirs(0, "src.iban")) << where.toStdString();
      EXPECT_EQ(doc.debtorBIC(), theirs(0, "src.bic")) << where.toStdString();
      EXPECT_EQ(doc.requestedExecutionDate(), theirs(0, "date")) << where.toStdString();
      const QList<SepaPainMessageDocument::Transaction> rows =
          doc.transactionInformation().value_or(QList<SepaPainMessageDocument::Transaction>());
      int expected = 0;
      while (!theirs(expected, "dst.iban").isEmpty()) ++expected;
      ASSERT_EQ(rows.size(), expected) << where.toStdString();
      for (int i = 0; i < rows.size(); ++i) {
        const auto& row = rows.at(i);
        const std::string at = where.toStdString() + " transaction " + std::to_string(i + 1);
        EXPECT_EQ(plainAmount(row.value(QStringLiteral("Amount"))), plainAmount(theirs(i, "value")))
            << at;
        EXPECT_EQ(row.value(QStringLiteral("Currency")), theirs(i, "curr")) << at;
        EXPECT_EQ(row.value(QStringLiteral("CreditorName")), theirs(i, "dst.name")) << at;
        EXPECT_EQ(row.value(QStringLiteral("CreditorAcct")), theirs(i, "dst.iban")) << at;
        EXPECT_EQ(row.value(QStringLiteral("CreditorAgent")), theirs(i, "dst.bic")) << at;
        EXPECT_EQ(row.value(QStringLiteral("RemmitanceInformation")), theirs(i, "usage")) << at;
      }
      ++documents;
      transactions += int(rows.size());
    }
  }
  // The committed answers hold 22 documents; a regenerated set must not lose them.
  EXPECT_GE(documents, 20);
  EXPECT_GT(transactions, documents);
}

}  // namespace
