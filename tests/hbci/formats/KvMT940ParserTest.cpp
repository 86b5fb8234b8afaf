/*
 * Drives the MT940 parser with small hand-written statements and checks the transactions,
 * balances, failure reasons and text helpers it gives. Most tests build their bytes with
 * statement() or transaction61() and hand them to parse(), which returns both lists, or to
 * failure(), which returns the reason of the parse exception. The later tests cover the two line
 * break forms, field lengths, the counting of bookings per day, which works on the lists of an
 * earlier parse, and damaged data. Expected values are tied to the exact bytes of each row, so a
 * change to a builder changes what many rows test.
 */
#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "KvMT940Balance.h"
#include "KvMT940Parser.h"
#include "KvMT940Transaction.h"
#include "ParseMT940Exception.h"

#include <QtCore/QRandomGenerator>

namespace {

using Transactions = KvMT940Parser::TransactionList;
using Balances = KvMT940Parser::BalanceList;

// Statement lines joined by CR LF, with the leading line break FinTS answers carry.
QByteArray statement(const QList<QByteArray>& lines) {
  // The parser refuses data that starts with neither a line break nor a colon, see the row "20:X"
  // among the failures.
  QByteArray data("\r\n");
  // An element may hold a CR LF of its own, which makes a continuation line inside the same field.
  for (const QByteArray& line : lines) data += line + "\r\n";
  return data;
}

// The balances stay without a value when the data has no balance field, which differs from an
// empty list.
struct Parsed {
  Transactions transactions;
  std::optional<Balances> balances;
};

// Meant for data that must parse: value() throws when the parser returns no list, as it does for
// empty data, and a parse exception passes through too. Either one fails the calling test.
Parsed parse(const QByteArray& data) {
  KvMT940Parser parser;
  Parsed result;
  result.transactions =
      parser.parseMT940DataParse86FieldStructuredBalancesArray(data, true, &result.balances)
          .value();
  return result;
}

// Gives the reason of the parse exception as text. Data that parses gives a marker text that
// equals no expected reason, so the caller's comparison fails and shows it.
QString failure(const QByteArray& data) {
  KvMT940Parser parser;
  std::optional<Balances> balances;
  try {
    parser.parseMT940DataParse86FieldStructuredBalancesArray(data, true, &balances);
  } catch (const ParseMT940Exception& e) {
    // The slot must stay empty on failure even if a balance was read first: the rows built by
    // transaction61() have a good :60F: before the bad :61:.
    EXPECT_FALSE(balances.has_value());
    return e.reason();
  }
  return QStringLiteral("<no failure>");
}

// The text has a point and no trailing zeros, so 10,00 in the field is compared as "10".
QString amountText(const KvMT940Transaction& t) {
  return t.amount() ? t.amount()->toString() : QStringLiteral("<none>");
}

// Puts one :61: field into a complete statement, so that the bank, account, currency and both
// balance dates are known and a failure can only come from the field under test.
QByteArray transaction61(const QByteArray& field61) {
  return statement({":20:STARTUMS", ":25:10020030/1234567", ":60F:C150101EUR100,00",
                    ":61:" + field61, ":62F:C150102EUR110,00", "-"});
}

}  // namespace

TEST(KvMT940Parser, StatementLineParts) {
  struct Row {
    const char* field;
    const char* valuta;
    const char* booking;  // nullptr: none
    const char* amount;
    bool storno;
  };
  // The place of the R decides its meaning. In RC1, it stands before the mark, so the booking is a
  // reversal and the credit turns into -1. In DR123,45 it follows the mark as funds code, so the
  // amount is -123.45 and no reversal. The digits before the comma or after it may be missing: C,5
  // is 0.5 and CR7, is 7.
  const Row rows[] = {
      {"1501020102DR123,45NTRFNONREF//B1234", "150102", "0102", "-123.45", false},
      {"150102C10,00NMSCNONREF", "150102", nullptr, "10", false},
      {"150102D10,5NMSCNONREF", "150102", nullptr, "-10.5", false},
      {"1501020102RC1,NMSCNONREF", "150102", "0102", "-1", true},
      {"1501020102CR7,NMSCNONREF//X\r\n/OCMT/EUR7,/", "150102", "0102", "7", false},
      {"150102D0,NMSCNONREF", "150102", nullptr, "0", false},
      {"150102C,5NMSCNONREF", "150102", nullptr, "0.5", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field);
    const Parsed p = parse(transaction61(row.field));
    // An assertion that ends the test, because first() below needs a list that is not empty.
    ASSERT_EQ(p.transactions.size(), 1);
    const KvMT940Transaction& t = *p.transactions.first();
    EXPECT_EQ(t.valuta_date(), QLatin1String(row.valuta));
    // The four digits of the booking date are optional, and without them the date is null, not
    // merely empty.
    if (row.booking)
      EXPECT_EQ(t.booking_date(), QLatin1String(row.booking));
    else
      EXPECT_TRUE(t.booking_date().isNull());
    EXPECT_EQ(amountText(t), QLatin1String(row.amount));
    EXPECT_EQ(t.is_storno(), row.storno);
    // The field is kept byte for byte, including the CR LF before /OCMT/ in the row with a
    // continuation line.
    EXPECT_EQ(t.mt940Data(QStringLiteral("61")), QByteArray(row.field));
    EXPECT_EQ(t.bank_id(), QStringLiteral("10020030"));
    EXPECT_EQ(t.account_id(), QStringLiteral("1234567"));
    EXPECT_EQ(t.currency(), QStringLiteral("EUR"));
    EXPECT_EQ(t.opening_saldo_date(), QStringLiteral("150101"));
    // The closing balance comes after the :61: line in the data, yet the transaction carries its
    // date.
    EXPECT_EQ(t.closing_saldo_date(), QStringLiteral("150102"));
  }
}

TEST(KvMT940Parser, FailuresNameTheFailingPart) {
  struct Row {
    QByteArray data;
    const char* reason;
  };
  // The reason names the part where reading stopped. 150102X has one character left after the
  // value date and fails at the booking date, while 1501020102X10, gets past both dates and fails
  // at the sign. C1O,00 has a letter O in the amount, and NMS is one character short of a booking
  // key. The row with an empty :60F: reports the short :86: behind it, not the balance.
  const Row rows[] = {
      {transaction61("15010"), "61 Field error reading date"},
      {transaction61("150102X"), "61 Field error reading booking date"},
      {transaction61("1501020102X10,NMSC"), "61 Field error reading debit credit sign"},
      {transaction61("150102RX10,NMSC"), "61 Field error reading debit credit sign"},
      {transaction61("150102C10,00MSCNONREF"), "61 Field error reading amount"},
      {transaction61("150102C1O,00NMSCNONREF"), "61 Field error reading amount"},
      {transaction61("150102C1,0,0NMSCNONREF"), "61 Field error reading amount"},
      {transaction61("150102CRNMSCNONREF"), "61 Field error reading amount"},
      {transaction61("150102C10,00NMS"), "61 Field error booking key"},
      {transaction61("150102C10,00NMSCREF//"), "61 Field error bank reference"},
      {transaction61("150102C10,00NMSCREF\r"), "61 Field error addintional informations"},
      {statement({":60F:", ":86:1"}), "86 Field could not parse geschaeftvorfallcode"},
      {statement({":61:150102C1,NMSCX", ":86:166?00A?2"}), "86 Field could not parse field key"},
      {statement({":60F:X1501EUR1,"}), "60 or 62 Field error reading date"},
      {statement({":62F:C150101EU"}), "60 or 62 Field error reading currency"},
      {statement({"::X"}), "Tag ID is too short!"},
      {QByteArray("\r\n:"), "Tag ID is too short!"},
      {QByteArray("\r\n:20"), "Tag ID is not closed by ':'"},
      {QByteArray(":20:X\r\n:61:1"), "61 Field error reading date"},
      {QByteArray("20:X"), "MT940 data does not begin with a line break"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.data.toStdString());
    EXPECT_EQ(failure(row.data), QLatin1String(row.reason));
  }
  KvMT940Parser parser;
  // With the flag for structured information off, an :86: field raises the exception instead of
  // being skipped.
  EXPECT_THROW(parser.parseMT940DataParse86FieldStructuredBalancesArray(
                   statement({":61:150102C1,NMSCX", ":86:166?00A"}), false),
               ParseMT940Exception);
}

TEST(KvMT940Parser, StructuredInformation) {
  const Parsed p = parse(statement({":25:10020030/1234567", ":61:150102C1,NMSCNONREF",
                                    ":86:166?00GUTSCHRIFT?10931?20EREF+4711?21SVWZ+Miete "
                                    "Jan?30TESTDEFF?31DE00123456781234567890?32Max Muster"}));
  ASSERT_EQ(p.transactions.size(), 1);
  const KvMT940Transaction& t = *p.transactions.first();
  EXPECT_EQ(t.booking_text(), QStringLiteral("GUTSCHRIFT"));
  EXPECT_EQ(t.primanota(), QStringLiteral("931"));
  EXPECT_EQ(t.bank_id_of_transfer_partner(), QStringLiteral("TESTDEFF"));
  EXPECT_EQ(t.account_id_of_transfer_partner(), QStringLiteral("DE00123456781234567890"));
  EXPECT_EQ(t.names_of_transfer_partner(), QStringList{QStringLiteral("Max Muster")});
  // The first entry is the text before the first keyword. It is empty here because the joined
  // purpose begins with EREF+, and it is kept so that the pieces after keywords start at the
  // second entry.
  EXPECT_EQ(t.usage_texts(),
            (QStringList{QString(), QStringLiteral("4711"), QStringLiteral("Miete Jan")}));
  // Currency and opening date come from balance fields, and this data has none.
  EXPECT_TRUE(t.currency().isNull());
  EXPECT_TRUE(t.opening_saldo_date().isNull());
}

// Sub-fields are joined before keywords are sought, so SVW?21Z+x still yields x. Lower-case
// keywords split the text only if an upper-case one is present: svwz+abc stays whole, but SVWZ+abc
// eref+1 is cut at both.
TEST(KvMT940Parser, InformationLinesAndKeywords) {
  struct Row {
    QByteArray field86;
    QStringList purpose;  // empty: none
    QStringList names;
    const char* partnerAccount;
    const char* partnerBank;
  };
  // Line breaks vanish from sub-field texts, and a break inside a later key is mended: ?2, CR LF,
  // 1DEF is read as ?21 with DEF. A break inside the very first key makes the field count as free
  // text, giving the lines ?2 and 0ABC. Purposes follow the key numbers, so 20, 60, 63, 29 come
  // out as A, D, B, C. In free text a KTO/BLZ line leaves the purpose and fills the partner only
  // if it has exactly two parts, and lines after the tenth are dropped.
  const Row rows[] = {
      {"166?20ABC\r\nDEF", {"ABCDEF"}, {}, nullptr, nullptr},
      {"166?20ABC?2\r\n1DEF", {"ABC", "DEF"}, {}, nullptr, nullptr},
      {"166?2\r\n0ABC", {"?2", "0ABC"}, {}, nullptr, nullptr},
      {"166?20svwz+abc", {"svwz+abc"}, {}, nullptr, nullptr},
      {"166?20SVWZ+abc eref+1", {"", "abc", "1"}, {}, nullptr, nullptr},
      {"166?20SVW?21Z+x", {"", "x"}, {}, nullptr, nullptr},
      {"166?20A?60B?63C?29D", {"A", "D", "B", "C"}, {}, nullptr, nullptr},
      {"166?20?21X", {"X"}, {}, nullptr, nullptr},
      {"166?32Max ?33Muster", {}, {"Max ", "Muster"}, nullptr, nullptr},
      {"166?33Only", {}, {"Only"}, nullptr, nullptr},
      {"999Line one\r\nKTO/BLZ 1234567/10020030\r\nLine two",
       {"Line one", "Line two"},
       {},
       "1234567",
       "10020030"},
      {"999A\r\nKTO/BLZ 1/2/3\r\nB", {"A", "B"}, {}, nullptr, nullptr},
      {"999 1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n11",
       {" 1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
       {},
       nullptr,
       nullptr},
      {"166Freitext ohne Felder", {"Freitext ohne Felder"}, {}, nullptr, nullptr},
      {"166", {}, {}, nullptr, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.field86.toStdString());
    // The :61: line comes first because the information field belongs to the transaction before
    // it.
    const Parsed p = parse(statement({":61:150102C1,NMSCNONREF", ":86:" + row.field86}));
    ASSERT_EQ(p.transactions.size(), 1);
    const KvMT940Transaction& t = *p.transactions.first();
    if (row.purpose.isEmpty())
      EXPECT_FALSE(t.usage_texts().has_value());
    else
      EXPECT_EQ(t.usage_texts().value_or(QStringList{"<none>"}), row.purpose);
    if (row.names.isEmpty())
      EXPECT_FALSE(t.names_of_transfer_partner().has_value());
    else
      EXPECT_EQ(t.names_of_transfer_partner().value_or(QStringList{"<none>"}), row.names);
    // QString treats null and empty as equal in a comparison, so a row with nullptr only asks for
    // no text.
    EXPECT_EQ(t.account_id_of_transfer_partner(),
              row.partnerAccount ? QString::fromLatin1(row.partnerAccount) : QString());
    EXPECT_EQ(t.bank_id_of_transfer_partner(),
              row.partnerBank ? QString::fromLatin1(row.partnerBank) : QString());
    EXPECT_EQ(t.mt940Data(QStringLiteral("86")), row.field86);
  }
}

TEST(KvMT940Parser, TextIsLatin1) {
  // The literal is split after \xdf because a hex escape takes in every hex digit that follows,
  // and the e would become part of it.
  const Parsed p = parse(statement({":61:150102C1,NMSCNONREF",
                                    ":86:166?20M\xfc"
                                    "ller Stra\xdf"
                                    "e"}));
  EXPECT_EQ(p.transactions.first()->usage_texts(), QStringList{QString::fromUtf8("Müller Straße")});
}

TEST(KvMT940Parser, BalancesAndStatementState) {
  // Two statements in one piece of data: the second must not inherit bank, account or dates from
  // the first.
  const Parsed p = parse(
      statement({":20:A", ":25:TESTDEFF/DE001", ":28C:1/1", ":60F:C150101EUR1234,56",
                 ":61:150102C1,NMSCNONREF", ":62F:D150102EUR0,5", ":64:C150102EUR1,", "-", ":20:B",
                 ":25:X", ":60M:C0EUR0,", ":61:150103C2,NMSCNONREF", ":62M:C150103EUR2,", "-"}));
  ASSERT_EQ(p.transactions.size(), 2);
  const KvMT940Transaction& second = *p.transactions.at(1);
  // An account field without a slash, here :25:X, gives a null bank and an account that is empty
  // but not null. The null check is needed beside the comparison, which cannot tell the two apart.
  EXPECT_TRUE(second.bank_id().isNull());
  EXPECT_EQ(second.account_id(), QStringLiteral(""));
  EXPECT_FALSE(second.account_id().isNull());
  EXPECT_EQ(second.currency(), QStringLiteral("EUR"));
  // The :60M: holds 0 where the date belongs, and the 150101 of the first statement must not show
  // through.
  EXPECT_TRUE(second.opening_saldo_date().isNull());
  EXPECT_EQ(second.closing_saldo_date(), QStringLiteral("150103"));
  ASSERT_TRUE(p.balances);
  // The data has five balance fields, but only :60F:, :62F: and :62M: appear in the list, in the
  // order of the data. The :64: and the :60M: without a date do not.
  ASSERT_EQ(p.balances->size(), 3);
  const KvMT940Balance& opening = *p.balances->at(0);
  EXPECT_EQ(opening.mt940_type(), QStringLiteral("60F"));
  EXPECT_EQ(opening.amount()->toString(), QStringLiteral("1234.56"));
  EXPECT_EQ(opening.currency(), QStringLiteral("EUR"));
  EXPECT_EQ(opening.date(), QStringLiteral("150101"));
  EXPECT_EQ(opening.bankIDorSWIFTcode(), QStringLiteral("TESTDEFF"));
  EXPECT_EQ(opening.accountIDorIBAN(), QStringLiteral("DE001"));
  // The D mark makes a balance negative, so D with 0,5 reads as -0.5.
  EXPECT_EQ(p.balances->at(1)->amount()->toString(), QStringLiteral("-0.5"));
  EXPECT_EQ(p.balances->at(2)->mt940_type(), QStringLiteral("62M"));
  EXPECT_TRUE(p.balances->at(2)->bankIDorSWIFTcode().isNull());
}

TEST(KvMT940Parser, StartOfData) {
  const QByteArray body = statement({":20:A", ":61:150102C1,NMSCNONREF", ":86:166?20X", "-"});
  const Parsed crlf = parse(body);
  ASSERT_EQ(crlf.transactions.size(), 1);
  // Without a balance field the slot is not even set to an empty list.
  EXPECT_FALSE(crlf.balances.has_value());

  // Data that begins with a tag reads as if a line break preceded it.
  const Parsed colon = parse(body.mid(2));
  ASSERT_EQ(colon.transactions.size(), 1);
  EXPECT_TRUE(
      colon.transactions.first()->isEqualToMT940Transaction(crlf.transactions.first().get()));

  // Empty data gives nothing and leaves the slot alone.
  KvMT940Parser parser;
  // The slot is filled beforehand, so that a parser resetting it on empty data would be noticed.
  std::optional<Balances> untouched = Balances{};
  EXPECT_FALSE(
      parser.parseMT940DataParse86FieldStructuredBalancesArray(QByteArray(), true, &untouched));
  EXPECT_TRUE(untouched.has_value());
}

TEST(KvMT940Parser, AtAtAndCrLfGiveEqualRecords) {
  // Breaks stand in a :61: field, in a sub-field text and inside the key ?32, so the @@ form has
  // to be understood in all three places.
  const QByteArray crlf =
      statement({":20:A", ":25:10020030/1234567", ":60F:C150101EUR1,",
                 ":61:1501020102DR1,NMSCREF//B\r\nextra",
                 ":86:166?00X?20A\r\nB?21EREF+1 SVWZ+2?3\r\n2Max", ":62F:C150102EUR2,", "-"});
  QByteArray atAt = crlf;
  atAt.replace("\r\n", "@@");
  // One parser serves both calls, which shows that the format flag is set anew by each parse.
  KvMT940Parser parser;
  std::optional<Balances> b1, b2;
  const auto t1 = parser.parseMT940DataParse86FieldStructuredBalancesArray(crlf, true, &b1).value();
  EXPECT_FALSE(parser.usesAtAtFormat());
  const auto t2 = parser.parseMT940DataParse86FieldStructuredBalancesArray(atAt, true, &b2).value();
  EXPECT_TRUE(parser.usesAtAtFormat());
  ASSERT_EQ(t1.size(), 1);
  ASSERT_EQ(t2.size(), 1);
  EXPECT_EQ(t1.first()->description(), t2.first()->description());
  // The kept raw fields are equal as well, although both the :61: and the :86: contain line
  // breaks.
  EXPECT_EQ(t1.first()->mt940_data_dict(), t2.first()->mt940_data_dict());
  EXPECT_EQ(t2.first()->names_of_transfer_partner(), QStringList{QStringLiteral("Max")});
  // The loop below indexes both lists by the size of the first, so the sizes must agree before it
  // runs.
  ASSERT_EQ(b1->size(), b2->size());
  for (qsizetype i = 0; i < b1->size(); ++i)
    EXPECT_EQ(b1->at(i)->description(), b2->at(i)->description());
}

TEST(KvMT940Parser, FieldLength) {
  struct Row {
    const char* data;
    qsizetype start;
    qsizetype length;
  };
  // A field ends at a line break followed by a colon or by the hyphen that closes the statement,
  // or at the end of the data. Any other break belongs to the field: AB, CR LF, C has length 5. A
  // hyphen within a line ends nothing, and a start at the very end gives 0.
  const Row rows[] = {
      {"ABC\r\n:61:", 0, 3}, {"AB\r\nC\r\n:86:", 0, 5}, {"AB@@:86:", 0, 2},
      {"AB\r\n-\r\n", 0, 2}, {"AB\r\n-", 0, 2},         {"ABC", 0, 3},
      {"A-B\r\n:1:", 0, 3},  {"AB\r\n-X", 0, 3},        {"ABCDE", 5, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.data);
    EXPECT_EQ(
        KvMT940Parser::computeFieldLengthWithDataStartPosition(QByteArrayView(row.data), row.start),
        row.length);
  }
}

TEST(KvMT940Parser, TextOperations) {
  EXPECT_EQ(KvMT940Parser::cleanString(QStringLiteral("A\r\n")), QStringLiteral("A"));
  // Only one CR LF is taken from the end, and a lone LF is left alone.
  EXPECT_EQ(KvMT940Parser::cleanString(QStringLiteral("A\r\n\r\n")), QStringLiteral("A\r\n"));
  EXPECT_EQ(KvMT940Parser::cleanString(QStringLiteral("A\n")), QStringLiteral("A\n"));
  // Breaks are removed without a blank in their place, which is what rejoins words cut at a line
  // end.
  EXPECT_EQ(KvMT940Parser::killNewLines(QStringLiteral("A\rB\nC")), QStringLiteral("ABC"));
  EXPECT_TRUE(KvMT940Parser::killNewLines(QString()).isNull());
  // Four leading letters are dropped only if they are a known code: SALA goes, XXXX stays, and a
  // text shorter than four characters is returned unchanged.
  EXPECT_EQ(KvMT940Parser::filterPURPString(QStringLiteral("SALAGehalt")),
            QStringLiteral("Gehalt"));
  EXPECT_EQ(KvMT940Parser::filterPURPString(QStringLiteral("XXXXGehalt")),
            QStringLiteral("XXXXGehalt"));
  EXPECT_EQ(KvMT940Parser::filterPURPString(QStringLiteral("SAL")), QStringLiteral("SAL"));
}

TEST(KvMT940Parser, CountsPerDay) {
  const QByteArray lines = ":61:150102C1,NMSCA\r\n:61:150102C1,NMSCB\r\n:61:150102C1,NMSCC\r\n";
  {
    const Parsed p = parse("\r\n:60F:C150101EUR1,\r\n" + lines + ":62F:C150102EUR4,\r\n-\r\n");
    // A copy, because the counting writes into the list it is given.
    Balances balances = *p.balances;
    EXPECT_TRUE(
        KvMT940Parser::analyseAndSetCountOfTransactionsForBalances(&p.transactions, &balances));
    // The positions count from 0 in the order of the data. They are visible through the unchanged
    // list because it holds pointers to the transactions.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(p.transactions.at(i)->indexPositionAtDay(), i);
    ASSERT_EQ(balances.size(), 2);
    // No booking falls on 150101, and its balance reads -1 rather than 0.
    EXPECT_EQ(balances.at(0)->countOfTransactions(), -1);
    EXPECT_EQ(balances.at(1)->countOfTransactions(), 3);
  }
  {
    const Parsed p = parse("\r\n" + lines);
    EXPECT_FALSE(p.balances.has_value());
    Balances balances;
    EXPECT_TRUE(
        KvMT940Parser::analyseAndSetCountOfTransactionsForBalances(&p.transactions, &balances));
    // With no balance to carry the number, a record of type COUNT is added for the day, holding
    // date and count but no amount.
    ASSERT_EQ(balances.size(), 1);
    EXPECT_EQ(balances.at(0)->mt940_type(), QStringLiteral("COUNT"));
    EXPECT_EQ(balances.at(0)->date(), QStringLiteral("150102"));
    EXPECT_EQ(balances.at(0)->countOfTransactions(), 3);
    EXPECT_FALSE(balances.at(0)->amount().has_value());
  }
  EXPECT_FALSE(KvMT940Parser::analyseAndSetCountOfTransactionsForBalances(nullptr, nullptr));
}

// Cut a generated statement at every byte and change single bytes: each parse returns records
// or raises the parse exception, and never reads outside its data (the sanitizers watch).
TEST(KvMT940Parser, TruncatedAndMutatedDataNeverCrash) {
  // The data mixes good fields with awkward ones, such as a key broken by a line break, a KTO/BLZ
  // line and a balance that stops inside its date, so that cuts and changes reach many branches.
  QByteArray data = statement(
      {":20:STARTUMS", ":25:10020030/1234567", ":28C:1/1", ":60F:C150101EUR100,00",
       ":61:1501020102DR123,45NTRFNONREF//B1234\r\n/OCMT/EUR1,/",
       ":86:166?00GUTSCHRIFT?10931?20EREF+4711?21SVWZ+Miete\r\n Jan?30TESTDEFF?3\r\n1DE0012?32Max",
       ":61:150103C1,NMSCX", ":86:999KTO/BLZ 1/2\r\nfree", ":62F:C150102EUR110,00", ":64:C1501",
       "-"});
  // Only the parse exception is caught, so any other exception leaves the lambda and fails the
  // test.
  auto run = [](const QByteArray& bytes) {
    KvMT940Parser parser;
    std::optional<Balances> balances;
    try {
      const auto list =
          parser.parseMT940DataParse86FieldStructuredBalancesArray(bytes, true, &balances);
      if (list) {
        // Counting and describing run on whatever was parsed, since odd but accepted records must
        // not upset them either.
        Balances counted = balances.value_or(Balances{});
        KvMT940Parser::analyseAndSetCountOfTransactionsForBalances(&*list, &counted);
        for (const auto& t : *list) (void)t->description();
      }
    } catch (const ParseMT940Exception&) {
    }
  };
  // The upper bound is included, so both empty and complete data are run.
  for (qsizetype cut = 0; cut <= data.size(); ++cut) run(data.left(cut));
  QByteArray atAt = data;
  atAt.replace("\r\n", "@@");
  // Cuts in this form can also leave a single @ at the end.
  for (qsizetype cut = 0; cut <= atAt.size(); ++cut) run(atAt.left(cut));
  // The fixed seed makes each run use the same changes, so a failure can be repeated.
  QRandomGenerator random(940);
  // An array of single characters, not a string, so sizeof gives exactly the 14 entries, the
  // explicit NUL among them.
  const char specials[] = {'\r', '\n', '@', ':', '-', '?', '/', 'N', 'C', 'D', 'R', ',', '0', '\0'};
  for (int round = 0; round < 4000; ++round) {
    QByteArray mutated = round % 2 ? atAt : data;
    const int changes = 1 + static_cast<int>(random.bounded(3));
    for (int c = 0; c < changes; ++c) {
      // bounded() excludes its limit, so the position is always inside the data.
      const qsizetype at = random.bounded(mutated.size());
      // About half of the changes use characters that have a meaning in the format, which purely
      // random bytes would hit only about once in 18 tries.
      mutated[at] = random.bounded(2) ? specials[random.bounded(int(sizeof specials))]
                                      : static_cast<char>(random.bounded(256));
    }
    run(mutated);
  }
}
