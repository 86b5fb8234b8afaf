#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "KvMT940Parser.h"
#include "KvMT940Transaction.h"
#include "ParseMT940Exception.h"

#include <QtCore/QRandomGenerator>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

namespace {

// The reference importer of aqbanking-cli (aqbanking-tools), run on an MT940 file.
struct AqbankingStatement {
  static constexpr const char* kTemplate =
      "$(dateAsString)|~|$(valutaDateAsString)|~|$(valueAsString)|~|$(remoteName)|~|"
      "$(remoteAccountNumber)|~|$(remoteBankCode)|~|$(transactionText)|~|$(primanota)|~|"
      "$(endToEndReference)|~|$(purposeInOneLine)|~|$(localAccountNumber)|~|$(localBankCode)";

  // One row per transaction, the template's fields in order; empty when the tool fails.
  static QList<QStringList> transactions(const QString& folder, const QString& file) {
    const QString config = folder + QStringLiteral("/aqconfig");
    const QString context = folder + QStringLiteral("/aqcontext");
    QProcess import;
    import.start(QStringLiteral("aqbanking-cli"),
                 {QStringLiteral("-D"), config, QStringLiteral("import"), QStringLiteral("-c"),
                  context, QStringLiteral("--importer=swift"),
                  QStringLiteral("--profile=SWIFT-MT940"), QStringLiteral("-f"), file});
    if (!import.waitForFinished(120000) || import.exitCode() != 0) return {};
    QProcess list;
    list.start(QStringLiteral("aqbanking-cli"),
               {QStringLiteral("-D"), config, QStringLiteral("listtrans"), QStringLiteral("-c"),
                context, QStringLiteral("-tt"), QStringLiteral("statement"), QStringLiteral("-T"),
                QString::fromLatin1(kTemplate)});
    if (!list.waitForFinished(120000) || list.exitCode() != 0) return {};
    QList<QStringList> rows;
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput())
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts))
      rows.append(line.split(QStringLiteral("|~|")));
    return rows;
  }
};

QString writeStatements(const QTemporaryDir& dir, const QString& name, const QStringList& options) {
  const QString path = dir.filePath(name);
  QProcess python;
  python.start(
      QStringLiteral("/usr/bin/python3"),
      QStringList{QStringLiteral(KV_TEST_DATA_DIR "/make_mt940_statements.py"), path} + options);
  if (!python.waitForFinished(60000) || python.exitCode() != 0) return QString();
  return path;
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "150102" → "02.01.2015", as the reference prints days.
QString germanDay(const QString& yymmdd) {
  if (yymmdd.size() != 6) return QStringLiteral("<%1>").arg(yymmdd);
  return yymmdd.mid(4, 2) + QLatin1Char('.') + yymmdd.mid(2, 2) + QStringLiteral(".20") +
         yymmdd.left(2);
}

}  // namespace

// Our records agree with the reference importer on every compared field of real-world-shaped
// statements: year-end entry dates, RC/RD marks, keys broken across lines, Latin-1 text.
TEST(KvMT940AqbankingOracle, GeneratedStatementsAgree) {
  QTemporaryDir dir;
  const QString crlfFile = writeStatements(
      dir, QStringLiteral("crlf.sta"), {QStringLiteral("--transactions"), QStringLiteral("400")});
  const QString atAtFile = writeStatements(
      dir, QStringLiteral("atat.sta"),
      {QStringLiteral("--transactions"), QStringLiteral("400"), QStringLiteral("--atat")});
  ASSERT_FALSE(crlfFile.isEmpty());
  ASSERT_FALSE(atAtFile.isEmpty());
  const QList<QStringList> reference = AqbankingStatement::transactions(dir.path(), crlfFile);
  ASSERT_EQ(reference.size(), 400) << "aqbanking-cli gave no transactions";

  KvMT940Parser parser;
  const auto ours =
      parser.parseMT940DataParse86FieldStructuredBalancesArray(readFile(crlfFile), true).value();
  const auto oursAtAt =
      parser.parseMT940DataParse86FieldStructuredBalancesArray(readFile(atAtFile), true).value();
  ASSERT_EQ(ours.size(), reference.size());
  ASSERT_EQ(oursAtAt.size(), ours.size());

  for (qsizetype i = 0; i < ours.size(); ++i) {
    const KvMT940Transaction& t = *ours.at(i);
    const QStringList& ref = reference.at(i);
    SCOPED_TRACE(t.description().toStdString());
    ASSERT_EQ(ref.size(), 12);
    EXPECT_EQ(oursAtAt.at(i)->description(), t.description());
    EXPECT_EQ(germanDay(KvMT940Transaction::completeBookingDateFromMT940Transaction(t)), ref.at(0));
    EXPECT_EQ(germanDay(t.valuta_date()), ref.at(1));
    ASSERT_TRUE(t.amount().has_value());
    EXPECT_EQ(*t.amount(), kvp::Decimal::fromString(ref.at(2))) << ref.at(2).toStdString();
    EXPECT_EQ(t.names_of_transfer_partner().value_or(QStringList()).join(QString()), ref.at(3));
    EXPECT_EQ(t.account_id_of_transfer_partner(), ref.at(4));
    EXPECT_EQ(t.bank_id_of_transfer_partner(), ref.at(5));
    EXPECT_EQ(t.booking_text(), ref.at(6));
    EXPECT_EQ(t.primanota(), ref.at(7));
    EXPECT_EQ(t.account_id(), ref.at(10));
    EXPECT_EQ(t.bank_id(), ref.at(11));
    const QStringList purpose = t.usage_texts().value_or(QStringList());
    if (!ref.at(8).isEmpty()) {
      // "EREF+… SVWZ+…": the pieces stand in the order of the text.
      ASSERT_EQ(purpose.size(), 3);
      EXPECT_EQ(purpose.at(0), QString());
      EXPECT_EQ(purpose.at(1), ref.at(8));
      EXPECT_EQ(purpose.at(2), ref.at(9));
    } else {
      EXPECT_EQ(purpose.join(QLatin1Char(' ')), ref.at(9));
    }
  }
}

// Where the reference reads statements differently, by design on our side:
// - 30 February: dates stay the statement's text; the reference moves the day to 28 February.
// - "999" free text: the reference keeps the code in the purpose; we drop it and keep lines.
// - :25: without '/': the reference takes it as the account; we store no bank and an empty
//   account, as the statement gives no bank/account pair.
// - Lower-case keywords alone: the reference splits at them; we split only when the text holds
//   an upper-case keyword (then at every case).
// - :61: supplementary details: the reference adds a piece of them to the purpose; we keep them
//   in the raw :61: bytes only.
TEST(KvMT940AqbankingOracle, KnownDifferences) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("differences.sta"));
  const QByteArray data =
      "\r\n:20:A\r\n:25:DE00123456781234567890\r\n:60F:C150101EUR1,\r\n"
      ":61:1502300302C1,NMSCNONREF\r\n:86:166?00GUT?20Feb\r\n"
      ":61:150102C2,NMSCNONREF\r\n:86:999Free text line\r\nKTO/BLZ 123/456\r\nsecond\r\n"
      ":61:150102C3,NMSCNONREF\r\n:86:166?00GUT?20eref+X2 svwz+Y2\r\n"
      ":61:150102C4,NMSCNONREF//B1\r\n/OCMT/EUR4,/\r\n:86:166?00GUT?20Plain\r\n"
      ":62F:C150102EUR10,\r\n-\r\n";
  {
    QFile out(file);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(data);
  }
  const QList<QStringList> reference = AqbankingStatement::transactions(dir.path(), file);
  ASSERT_EQ(reference.size(), 4);
  KvMT940Parser parser;
  const auto ours = parser.parseMT940DataParse86FieldStructuredBalancesArray(data, true).value();
  ASSERT_EQ(ours.size(), 4);

  EXPECT_EQ(reference.at(0).at(1), QStringLiteral("28.02.2015"));
  EXPECT_EQ(ours.at(0)->valuta_date(), QStringLiteral("150230"));

  EXPECT_EQ(reference.at(1).at(9), QStringLiteral("999Free text line second"));
  EXPECT_EQ(ours.at(1)->usage_texts(),
            (QStringList{QStringLiteral("Free text line"), QStringLiteral("second")}));
  EXPECT_EQ(reference.at(1).at(4), ours.at(1)->account_id_of_transfer_partner());
  EXPECT_EQ(reference.at(1).at(5), ours.at(1)->bank_id_of_transfer_partner());

  EXPECT_TRUE(ours.at(0)->bank_id().isNull());
  EXPECT_EQ(ours.at(0)->account_id(), QString());

  EXPECT_EQ(reference.at(2).at(8), QStringLiteral("X2"));
  EXPECT_EQ(reference.at(2).at(9), QStringLiteral("Y2"));
  EXPECT_EQ(ours.at(2)->usage_texts(), QStringList{QStringLiteral("eref+X2 svwz+Y2")});

  EXPECT_EQ(reference.at(3).at(9), QStringLiteral("/ Plain"));
  EXPECT_EQ(ours.at(3)->usage_texts(), QStringList{QStringLiteral("Plain")});

  for (qsizetype i = 0; i < ours.size(); ++i)
    EXPECT_EQ(*ours.at(i)->amount(), kvp::Decimal::fromString(reference.at(i).at(2)));
}

// A file with every shape, the differing ones included: both read the same transactions with
// the same amounts and value dates wherever the day exists.
TEST(KvMT940AqbankingOracle, AllShapesGiveTheSameTransactions) {
  QTemporaryDir dir;
  const QString file = writeStatements(
      dir, QStringLiteral("all.sta"),
      {QStringLiteral("--transactions"), QStringLiteral("300"), QStringLiteral("--features"),
       QStringLiteral("all"), QStringLiteral("--seed"), QStringLiteral("7")});
  ASSERT_FALSE(file.isEmpty());
  const QList<QStringList> reference = AqbankingStatement::transactions(dir.path(), file);
  KvMT940Parser parser;
  const auto ours =
      parser.parseMT940DataParse86FieldStructuredBalancesArray(readFile(file), true).value();
  ASSERT_EQ(ours.size(), reference.size());
  ASSERT_EQ(ours.size(), 300);
  for (qsizetype i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(*ours.at(i)->amount(), kvp::Decimal::fromString(reference.at(i).at(2)));
    const QString valuta = ours.at(i)->valuta_date();
    if (valuta.mid(2, 2) != QLatin1String("02") || valuta.mid(4, 2) < QLatin1String("29")) {
      EXPECT_EQ(germanDay(valuta), reference.at(i).at(1));
    }
  }
}

// Generated statements with every shape, cut at every byte and with single bytes changed
// (fixed seed): each parse returns records or raises the parse exception, and never reads
// outside its data (the sanitizers watch).
TEST(KvMT940AqbankingOracle, CutAndMutatedGeneratedStatements) {
  QTemporaryDir dir;
  for (const bool atAt : {false, true}) {
    QStringList options{QStringLiteral("--transactions"), QStringLiteral("6"),
                        QStringLiteral("--features"),     QStringLiteral("all"),
                        QStringLiteral("--seed"),         QStringLiteral("3")};
    if (atAt) options << QStringLiteral("--atat");
    const QString file =
        writeStatements(dir, atAt ? QStringLiteral("a.sta") : QStringLiteral("c.sta"), options);
    ASSERT_FALSE(file.isEmpty());
    const QByteArray data = readFile(file);
    ASSERT_GT(data.size(), 500);
    int parsed = 0;
    int failed = 0;
    auto run = [&](const QByteArray& bytes) {
      KvMT940Parser parser;
      std::optional<KvMT940Parser::BalanceList> balances;
      try {
        const auto list =
            parser.parseMT940DataParse86FieldStructuredBalancesArray(bytes, true, &balances);
        if (list) {
          KvMT940Parser::BalanceList counted = balances.value_or(KvMT940Parser::BalanceList());
          KvMT940Parser::analyseAndSetCountOfTransactionsForBalances(&*list, &counted);
        }
        ++parsed;
      } catch (const ParseMT940Exception&) {
        ++failed;
      }
    };
    for (qsizetype cut = 0; cut <= data.size(); ++cut) run(data.left(cut));
    QRandomGenerator random(atAt ? 61 : 86);
    for (int round = 0; round < 1500; ++round) {
      QByteArray mutated = data;
      mutated[random.bounded(mutated.size())] = static_cast<char>(random.bounded(256));
      run(mutated);
    }
    EXPECT_GT(parsed, 0);
    EXPECT_GT(failed, 0);
  }
}
