#include <gtest/gtest.h>

#include "QtPrinting.h"

#include "KvCMT940DataObject.h"
#include "KvCMT940FileReader.h"
#include "KvHBCIFormats.h"
#include "KvMT940FileReader.h"
#include "KvMT940Parser.h"
#include "KvMT940Transaction.h"
#include "Localization.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

namespace {

using Records = KvCMT940FileReader::Records;
using Strings = KvCMT940DataObject::Strings;

const QByteArray kHead =
    "\r\n:20:STARTUMS\r\n:25:10020030/1234567\r\n:28C:1/1\r\n:60F:C150101EUR100,00\r\n";
const QByteArray kTail = ":62F:C150131EUR100,00\r\n-\r\n";

Records read(const QByteArray& data, bool oneField, KvErrorPtr* error = nullptr) {
  KvMT940FileReader reader;
  KvErrorPtr local;
  const auto records = reader.recordsFromMT940Data(data, oneField, error ? error : &local);
  EXPECT_TRUE(records.has_value())
      << (local ? local->error_description().toStdString() : std::string());
  return records.value_or(Records());
}

QDateTime utcDay(int y, int m, int d) { return QDateTime(QDate(y, m, d), QTime(0, 0), Qt::UTC); }

}  // namespace

// The statement line: marks, entry date, funds code, dates; a line without a valid value date
// is dropped together with its information field.
TEST(KvMT940FileReader, StatementLines) {
  struct Row {
    const char* line61;
    const char* amount;  // nullptr: no record
    QDate day;
  };
  const Row rows[] = {
      {"1501020102CR12,50NMSCNONREF", "12.50", QDate(2015, 1, 2)},
      {"1501020102DR12,50NMSCNONREF", "-12.50", QDate(2015, 1, 2)},
      {"1501020102RCR12,50NMSCNONREF", "-12.50", QDate(2015, 1, 2)},
      {"1501020102RDR12,50NMSCNONREF", "12.50", QDate(2015, 1, 2)},
      {"150102C12,50NMSCNONREF", "12.50", QDate(2015, 1, 2)},
      {"150102D12,50NMSCNONREF", "-12.50", QDate(2015, 1, 2)},
      {"150102RC12,50NMSCNONREF", "-12.50", QDate(2015, 1, 2)},
      {"150102RD12,50NMSCNONREF//B1", "12.50", QDate(2015, 1, 2)},
      {"151231D12,NTRFKREF1", "-12", QDate(2015, 12, 31)},
      {"991231C0,5NTRFNONREF", "0.5", QDate(1999, 12, 31)},
      {"690101C1,NTRFNONREF", "1", QDate(2069, 1, 1)},
      {"1502300302C1,00NMSCNONREF", nullptr, QDate()},
      {"151301C1,00NMSCNONREF", nullptr, QDate()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line61);
    const QByteArray data = kHead + ":61:" + row.line61 + "\r\n:86:166?00GUT?20Text\r\n" +
                            ":61:150103C7,00NMSCNONREF\r\n:86:166?20Next\r\n" + kTail;
    const Records records = read(data, false);
    if (!row.amount) {
      ASSERT_EQ(records.size(), 1);
      EXPECT_EQ(records[0]->strings_dict(), (Strings{{"?20", "Next"}}));
      continue;
    }
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0]->date(), QDateTime(row.day, QTime(0, 0), Qt::UTC));
    EXPECT_EQ(*records[0]->amount(), kvp::Decimal::fromString(QString::fromLatin1(row.amount)));
    EXPECT_EQ(records[0]->strings_dict(), (Strings{{"?00", "GUT"}, {"?20", "Text"}}));
  }
}

// The information field in both readings, and the :NS: field in one-field reading only.
TEST(KvMT940FileReader, InformationTexts) {
  struct Row {
    const char* name;
    QByteArray fields;
    Strings structured;
    Strings oneField;
  };
  const Row rows[] = {
      {"sub-fields with a continuation line",
       ":86:166?00GUTSCHRIFT?20Miete Ja\r\nnuar?21Wohnung 3\r\n",
       {{"?00", "GUTSCHRIFT"}, {"?20", "Miete Januar"}, {"?21", "Wohnung 3"}},
       {{"all", "GUTSCHRIFT Miete Januar Wohnung 3"}}},
      {"a key broken across lines",
       ":86:166?20Eins?2\r\n1Zwei\r\n",
       {{"?20", "Eins"}, {"?21", "Zwei"}},
       {{"all", "Eins Zwei"}}},
      {"one field over three lines",
       ":86:Line one\r\nline two\r\nline three\r\n",
       // A text that begins with a letter takes it as separator.
       {{"Lin", "e oneline twoline three"}},
       {{"all", "Line one line two line three"}}},
      {"a later key replaces an earlier one",
       ":86:166?20First?20Second?21\r\n",
       {{"?20", "Second"}},
       {{"all", "First Second"}}},
      {"Latin-1 umlauts",
       ":86:166?20M\xfcller Stra\xdf"
       "e?32J\xfcrgen\r\n",
       {{"?20", QString::fromUtf8("Müller Straße")}, {"?32", QString::fromUtf8("Jürgen")}},
       {{"all", QString::fromUtf8("Müller Straße Jürgen")}}},
      // One-field reading joins the sub-fields' texts without their keys; a purpose line of
      // the full 27 characters runs on into the next.
      {"a purpose cut inside a word",
       ":86:808?00GEBUEHREN?10851?20Rechnung 2023-0815 vom 12.0?211. Kfz-Versicherung?32Kfz "
       "Versicherer AG\r\n",
       {{"?00", "GEBUEHREN"},
        {"?10", "851"},
        {"?20", "Rechnung 2023-0815 vom 12.0"},
        {"?21", "1. Kfz-Versicherung"},
        {"?32", "Kfz Versicherer AG"}},
       {{"all",
         "GEBUEHREN 851 Rechnung 2023-0815 vom 12.01. Kfz-Versicherung Kfz Versicherer AG"}}},
      {"another separator",
       ":86:166/20Rent/21Flat 3/32Landlord\r\n",
       {{"/20", "Rent"}, {"/21", "Flat 3"}, {"/32", "Landlord"}},
       {{"all", "Rent Flat 3 Landlord"}}},
      {":NS: replaces the text",
       ":86:166?20Eins\r\n:NS:01text1\r\n02\r\n03text3\r\n",
       {{"?20", "Eins"}},
       {{"all", "text1 text3"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray data = kHead + ":61:150102C1,00NMSCNONREF\r\n" + row.fields + kTail;
    const Records structured = read(data, false);
    const Records oneField = read(data, true);
    ASSERT_EQ(structured.size(), 1);
    ASSERT_EQ(oneField.size(), 1);
    EXPECT_EQ(structured[0]->strings_dict(), row.structured);
    EXPECT_EQ(oneField[0]->strings_dict(), row.oneField);
  }
}

// One-field titles read as the bank meant them: no business code before an unstructured text,
// no control character in it, and a partner's name cut at 27 characters over ?32 and ?33 joined
// as the purpose lines are.
// Purposes with SEPA keywords, as German statements carry them: the file import reads them as
// the statements fetched online do (split at the keywords, the keywords left out), in both
// readings; the first purpose sub-field holds the pieces in structured reading. A purpose
// without keywords, or with lower-case ones only, stays as it was.
TEST(KvMT940FileReader, SepaKeywordsAreReadAsStatementsReadThem) {
  struct Row {
    const char* name;
    QByteArray field;
    QStringList statementPurpose;  // as the statement of online banking reads it
    Strings structured;
    QString oneField;
  };
  const Row rows[] = {
      {"keywords split across sub-fields",
       "105?00FOLGELASTSCHRIFT?20EREF+4711 MREF+M-2?2101 SV?22WZ+Strom Februar?32Stadtwerke",
       {"", "4711", "M-201", "Strom Februar"},
       {{"?00", "FOLGELASTSCHRIFT"}, {"?20", "4711 M-201 Strom Februar"}, {"?32", "Stadtwerke"}},
       "FOLGELASTSCHRIFT 4711 M-201 Strom Februar Stadtwerke"},
      {"a line broken inside a keyword value",
       "166?00GUTSCHRIFT?20SVWZ+Miete Garage Janua\r\nr 2024?21 Stellplatz 5?32Hans Meier",
       {"", "Miete Garage Januar 2024 Stellplatz 5"},
       {{"?00", "GUTSCHRIFT"},
        {"?20", "Miete Garage Januar 2024 Stellplatz 5"},
        {"?32", "Hans Meier"}},
       "GUTSCHRIFT Miete Garage Januar 2024 Stellplatz 5 Hans Meier"},
      {"a line broken inside a keyword",
       "106?20EREF+NOTPROVIDED SVW\r\nZ+Kaffee?32Cafe Mocca",
       {"", "NOTPROVIDED", "Kaffee"},
       {{"?20", "NOTPROVIDED Kaffee"}, {"?32", "Cafe Mocca"}},
       "NOTPROVIDED Kaffee Cafe Mocca"},
      {"a different payer and payee",
       "177?00SEPA-UEBERWEISUNG?20SVWZ+Rechnung 42?21ABWA+Max Muster?22ABWE+Erika Muster?32Firma "
       "GmbH",
       {"", "Rechnung 42", "Max Muster", "Erika Muster"},
       {{"?00", "SEPA-UEBERWEISUNG"},
        {"?20", "Rechnung 42 Max Muster Erika Muster"},
        {"?32", "Firma GmbH"}},
       "SEPA-UEBERWEISUNG Rechnung 42 Max Muster Erika Muster Firma GmbH"},
      {"purpose lines after the partner",
       "166?20EREF+1?21SVWZ+Beitrag?32Verein?60 2024",
       {"", "1", "Beitrag 2024"},
       {{"?20", "1 Beitrag 2024"}, {"?32", "Verein"}},
       "1 Beitrag 2024 Verein"},
      {"a keyword alone", "166?20SVWZ+?32Bank", {"", ""}, {{"?32", "Bank"}}, "Bank"},
      {"no keywords",
       "166?20Miete Januar?21Wohnung 3",
       {"Miete Januar", "Wohnung 3"},
       {{"?20", "Miete Januar"}, {"?21", "Wohnung 3"}},
       "Miete Januar Wohnung 3"},
      {"lower-case keywords only",
       "166?20svwz+abc",
       {"svwz+abc"},
       {{"?20", "svwz+abc"}},
       "svwz+abc"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray data =
        kHead + ":61:150102C1,00NMSCNONREF\r\n:86:" + row.field + "\r\n" + kTail;
    KvMT940Parser parser;
    const auto lines = parser.parseMT940DataParse86FieldStructuredBalancesArray(data, true);
    ASSERT_TRUE(lines && lines->size() == 1);
    EXPECT_EQ(lines->first()->usage_texts().value_or(QStringList()), row.statementPurpose);
    const Records structured = read(data, false);
    const Records oneField = read(data, true);
    ASSERT_EQ(structured.size(), 1);
    ASSERT_EQ(oneField.size(), 1);
    EXPECT_EQ(structured[0]->strings_dict(), row.structured);
    EXPECT_EQ(oneField[0]->strings_dict(), Strings({{"all", row.oneField}}));
  }
}

TEST(KvMT940FileReader, OneFieldTitles) {
  struct Row {
    const char* name;
    QByteArray field;
    const char* all;
  } rows[] = {
      {"unstructured with its code", "999Freitext Spende Kinderhilfe",
       "Freitext Spende Kinderhilfe"},
      {"unstructured with code and space", "999 Spende 2026", "Spende 2026"},
      {"another code before a word", "051Gutschrift Lohn", "Gutschrift Lohn"},
      {"a text beginning with digits and a blank", "100 Jahre Verein", "100 Jahre Verein"},
      {"a control character as separator between sub-fields",
       QByteArray("166\x1F"
                  "20Miete\x1F"
                  "32Vermieter",
                  23),
       "Miete Vermieter"},
      {"a partner name cut inside a word",
       "166?20Miete?32Deutsche Telekom AG Niederl?33assung Berlin",
       "Miete Deutsche Telekom AG Niederlassung Berlin"},
      {"a short partner name line", "166?20Miete?32Max Muster?33Erben", "Miete Max Muster Erben"},
      {"a full purpose line does not run into the name",
       "166?20Rechnung 2023-0815 vom 12.0?32Kfz Versicherer",
       "Rechnung 2023-0815 vom 12.0 Kfz Versicherer"},
      {"a full name line does not run into a purpose line",
       "166?32Deutsche Telekom AG Niederl?60assung", "Deutsche Telekom AG Niederl assung"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const QByteArray data =
        kHead + ":61:150102C1,00NMSCNONREF\r\n:86:" + row.field + "\r\n" + kTail;
    const Records records = read(data, true);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0]->strings_dict(), (Strings{{"all", QString::fromUtf8(row.all)}}));
  }
  // A NUL as separator (the file reader refuses such data, the field reader gets it anyway).
  EXPECT_EQ(KvMT940FileReader::structuredOneFieldText(QByteArray("166\x00"
                                                                 "20Miete Januar\x00x",
                                                                 20)),
            QStringLiteral("Miete Januar x"));
}

// Lone LF and lone CR are read as CR LF: the texts end at their own line, not at the file's end.
TEST(KvMT940FileReader, LineEnds) {
  const QByteArray crlf = kHead + ":61:150102C1,00NMSCNONREF\r\n:86:166?20Eins\r\nweiter\r\n" +
                          ":61:150103D2,00NMSCNONREF\r\n:86:Frei\r\n" + kTail;
  QByteArray lf = crlf;
  lf.replace("\r\n", "\n");
  QByteArray cr = crlf;
  cr.replace("\r\n", "\r");
  QByteArray mixed = crlf;
  mixed.replace(":86:Frei\r\n", ":86:Frei\n");
  EXPECT_EQ(KvMT940FileReader::normalizedLineEnds(lf), crlf);
  EXPECT_EQ(KvMT940FileReader::normalizedLineEnds(cr), crlf);
  EXPECT_EQ(KvMT940FileReader::normalizedLineEnds(mixed), crlf);
  EXPECT_EQ(KvMT940FileReader::normalizedLineEnds("a\n\rb\r\r\nc"), "a\r\n\r\nb\r\n\r\nc");
  for (const QByteArray& data : {crlf, lf, cr, mixed}) {
    const Records records = read(data, true);
    ASSERT_EQ(records.size(), 2);
    EXPECT_EQ(records[0]->strings_dict(), (Strings{{"all", "Einsweiter"}}));
    EXPECT_EQ(records[1]->strings_dict(), (Strings{{"all", "Frei"}}));
    EXPECT_EQ(records[1]->date(), utcDay(2015, 1, 3));
    EXPECT_EQ(*records[1]->amount(), kvp::Decimal::fromString(QStringLiteral("-2")));
  }
}

// What the parser refuses gives no records and the parser's reason; a header line before the
// first tag and an information field after the statement end are no fields of a line.
TEST(KvMT940FileReader, RefusalsAndSurroundings) {
  KvMT940FileReader reader;
  KvErrorPtr error;
  EXPECT_FALSE(reader.recordsFromMT940Data(kHead + ":61:150102C12,50\r\n" + kTail, true, &error));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->error_description(), QStringLiteral("61 Field error reading amount"));
  error.reset();
  EXPECT_FALSE(
      reader.recordsFromMT940Data(kHead + ":61:150102X12,50NMSC\r\n" + kTail, true, &error));
  ASSERT_TRUE(error);

  const auto empty = reader.recordsFromMT940Data(QByteArray(), true, nullptr);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->isEmpty());

  const Records headed = read("{1:F01HEADER}\r\n" + kHead.mid(2) + ":61:150102C1,00NMSCNONREF\r\n" +
                                  kTail + ":86:166?20Lost\r\n",
                              false);
  ASSERT_EQ(headed.size(), 1);
  EXPECT_FALSE(headed[0]->strings_dict());
}

// Control bytes of a damaged file (NUL, escape, DEL, C1) are no text: dropped from the
// sub-fields, the one-field text and the :NS: text; line ends inside a field stay as before.
TEST(KvMT940FileReader, ControlCharactersAreDroppedFromTexts) {
  const QByteArray field =
      QByteArray(":86:166?00GUT\x01?20Mie\0te\x1B Ja\r\nnuar\x7F\x85?21\tW", 40) +
      "\r\n:NS:01Te\x02xt\r\n";
  const QByteArray data = kHead + ":61:150102C1,00NMSCNONREF\r\n" + field + kTail;
  const Records structured = read(data, false);
  ASSERT_EQ(structured.size(), 1);
  EXPECT_EQ(structured[0]->strings_dict(),
            (Strings{{"?00", "GUT"}, {"?20", "Miete Januar"}, {"?21", "W"}}));
  const Records oneField =
      read(kHead + ":61:150102C1,00NMSCNONREF\r\n" + field.left(40) + "\r\n" + kTail, true);
  ASSERT_EQ(oneField.size(), 1);
  EXPECT_EQ(oneField[0]->strings_dict(), (Strings{{"all", "GUT Miete Januar W"}}));
  const Records ns = read(data, true);
  ASSERT_EQ(ns.size(), 1);
  EXPECT_EQ(ns[0]->strings_dict(), (Strings{{"all", "Text"}}));
  for (const auto& [key, text] : structured[0]->strings_dict()->toStdMap())
    for (const QChar c : text)
      EXPECT_FALSE(c.category() == QChar::Other_Control) << key.toStdString();
}

// A statement cut short (no closing balance, no end line) is reported as incomplete, and its
// last booking, whose texts or amount may be cut, is not imported; the bookings before it are.
// A statement closed by its balance or its end line alone is complete.
TEST(KvMT940FileReader, IncompleteStatements) {
  const QByteArray bookings =
      ":61:150102C1,00NMSCNONREF\r\n:86:166?20Miete Januar\r\n"
      ":61:150103D2,00NMSCNONREF\r\n:86:166?20Strom Abschlag Feb";
  struct Row {
    const char* name;
    QByteArray data;
    qsizetype records;
    bool incomplete;
  };
  const Row rows[] = {
      {"cut inside :86:", kHead + bookings, 1, true},
      {"cut after a booking line", kHead + bookings.left(bookings.indexOf(":86:166?20Strom")), 1,
       true},
      {"cut before any booking", kHead, 0, true},
      {"second statement cut", kHead + bookings + "\r\n" + kTail + kHead + bookings, 3, true},
      {"complete", kHead + bookings + "\r\n" + kTail, 2, false},
      {"closing balance without end line", kHead + bookings + "\r\n:62F:C150131EUR99,00\r\n", 2,
       false},
      {"end line without closing balance", kHead + bookings + "\r\n-\r\n", 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    for (const bool oneField : {false, true}) {
      KvErrorPtr error;
      const Records records = read(row.data, oneField, &error);
      EXPECT_EQ(records.size(), row.records);
      EXPECT_EQ(bool(error), row.incomplete);
      if (error) {
        EXPECT_EQ(error->title(), kvp::tr("_IMPORT_MT940_INCOMPLETE_STATEMENT_TITLE"));
        EXPECT_FALSE(error->error_description().isEmpty());
      }
      // The cut booking is the one of "Strom": the last record is the one before it.
      if (row.incomplete && !records.isEmpty()) {
        EXPECT_EQ(*records.back()->amount(), kvp::Decimal::fromString(QStringLiteral("1")));
      }
    }
  }
}

// The installed reader is this one.
TEST(KvMT940FileReader, InstalledByTheBankingFormats) {
  const auto previous = KvCMT940FileReader::installed();
  KvCMT940FileReader::install(nullptr);
  KvHBCIFormats::install();
  EXPECT_TRUE(std::dynamic_pointer_cast<const KvMT940FileReader>(KvCMT940FileReader::installed()));
  KvCMT940FileReader::install(previous);
}

// aqbanking-cli reads the same generated statements: per line the value date, the signed amount
// and the purpose (the ?20–?29 and ?60–?63 sub-fields joined, spaces ignored; the reference
// takes the EREF+ and SVWZ+ parts apart, and their texts joined are the purpose) agree.
TEST(KvMT940FileReader, AgreesWithAqbanking) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("statements.sta"));
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KV_TEST_DATA_DIR "/make_mt940_statements.py"), file,
                QStringLiteral("--transactions"), QStringLiteral("300"), QStringLiteral("--seed"),
                QStringLiteral("11")});
  ASSERT_TRUE(python.waitForFinished(60000));
  ASSERT_EQ(python.exitCode(), 0);
  QProcess import;
  import.start(QStringLiteral("aqbanking-cli"),
               {QStringLiteral("-D"), dir.filePath("aqconfig"), QStringLiteral("import"),
                QStringLiteral("-c"), dir.filePath("aqcontext"), QStringLiteral("--importer=swift"),
                QStringLiteral("--profile=SWIFT-MT940"), QStringLiteral("-f"), file});
  ASSERT_TRUE(import.waitForFinished(120000));
  ASSERT_EQ(import.exitCode(), 0);
  QProcess list;
  list.start(QStringLiteral("aqbanking-cli"),
             {QStringLiteral("-D"), dir.filePath("aqconfig"), QStringLiteral("listtrans"),
              QStringLiteral("-c"), dir.filePath("aqcontext"), QStringLiteral("-tt"),
              QStringLiteral("statement"), QStringLiteral("-T"),
              QStringLiteral("$(valutaDateAsString)|~|$(valueAsString)|~|$(endToEndReference)|~|$("
                             "purposeInOneLine)")});
  ASSERT_TRUE(list.waitForFinished(120000));
  ASSERT_EQ(list.exitCode(), 0);
  const QStringList reference =
      QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);

  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const Records records = read(in.readAll(), false);
  ASSERT_EQ(records.size(), 300);
  ASSERT_EQ(reference.size(), records.size());
  static const QRegularExpression spaces(QStringLiteral("\\s+"));
  const QStringList purposeKeys{"?20", "?21", "?22", "?23", "?24", "?25", "?26",
                                "?27", "?28", "?29", "?60", "?61", "?62", "?63"};
  for (qsizetype i = 0; i < records.size(); ++i) {
    const QStringList ref = reference[i].split(QStringLiteral("|~|"));
    ASSERT_EQ(ref.size(), 4);
    const KvCMT940DataObject& record = *records[i];
    SCOPED_TRACE(reference[i].toStdString());
    EXPECT_EQ(record.date()->date().toString(QStringLiteral("dd.MM.yyyy")), ref[0]);
    EXPECT_EQ(*record.amount(), kvp::Decimal::fromString(ref[1]));
    QString purpose;
    for (const QString& key : purposeKeys) purpose += record.strings_dict()->value(key);
    // The keywords are no part of the purpose, for the reference as here.
    QString expected = ref[2] + ref[3];
    EXPECT_EQ(purpose.remove(spaces), expected.remove(spaces));
  }
}

// Seeded mutations of a generated file (byte flips, bytes above 127, truncation, a tag at the
// end, a huge field): every reading gives records or an error, never a crash or a read outside
// the data. KV_MT940_HOSTILE_ROUNDS raises the count (default 300 per reading mode).
TEST(KvMT940FileReader, HostileInput) {
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("h.sta"));
  QProcess python;
  python.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral(KV_TEST_DATA_DIR "/make_mt940_statements.py"), file,
                QStringLiteral("--transactions"), QStringLiteral("8"), QStringLiteral("--features"),
                QStringLiteral("all")});
  ASSERT_TRUE(python.waitForFinished(60000));
  QFile in(file);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray base = in.readAll();
  base += ":NS:01a\r\n02\r\n03b\r\n";
  ASSERT_GT(base.size(), 300);
  const int rounds = qEnvironmentVariableIsSet("KV_MT940_HOSTILE_ROUNDS")
                         ? qEnvironmentVariableIntValue("KV_MT940_HOSTILE_ROUNDS")
                         : 300;
  KvMT940FileReader reader;
  QRandomGenerator random(940);
  int read = 0, refused = 0;
  for (const bool oneField : {true, false}) {
    for (int round = 0; round < rounds; ++round) {
      QByteArray data = base;
      switch (round % 6) {
        case 0:
          for (int i = 0; i < 4; ++i) data[random.bounded(data.size())] = char(random.bounded(256));
          break;
        case 1:
          data.truncate(random.bounded(data.size()));
          break;
        case 2:
          data.truncate(random.bounded(data.size()));
          data += QByteArray(":86:").left(1 + random.bounded(4));
          break;
        case 3:
          data.insert(random.bounded(data.size()), QByteArray(200000, char(random.bounded(256))));
          break;
        case 4:
          for (int i = 0; i < 40; ++i)
            data[random.bounded(data.size())] = char(0x80 + random.bounded(128));
          break;
        default:
          data.insert(random.bounded(data.size()), random.bounded(2) ? "\r\n:NS:" : "\n:61:");
          break;
      }
      KvErrorPtr error;
      const auto records = reader.recordsFromMT940Data(data, oneField, &error);
      if (records) {
        ++read;
        for (const auto& record : *records) EXPECT_TRUE(record->isComplete());
      } else {
        ++refused;
        EXPECT_TRUE(error);
      }
    }
  }
  EXPECT_GT(read, 0);
  EXPECT_GT(refused, 0);
}
