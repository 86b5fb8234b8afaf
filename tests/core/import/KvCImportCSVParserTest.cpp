/*
 * Pins down how KvCImportCSVParser cuts text into rows of fields, and into row texts that keep the
 * separators but have the quotes resolved. Two helpers feed the same text to both calls and
 * replace a missing result with a plain value, so tables can compare by equality. Hand-written
 * tables cover quotes, line ends and missing input, and seeded cases from a Python script cover
 * the ground shared with csv.reader. The last test goes from encoded bytes through the decoder to
 * the fields.
 */
#include "ImportOracle.h"
#include "KvCImportCSVParser.h"
#include "KvCImportEncodingObject.h"
#include "KvCImportTextDecoder.h"

#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

namespace {

using Rows = QList<QStringList>;

const KvCImportEncodingObject& utf8() {
  static const auto object =
      KvCImportEncodingObject::encodingObjectWithEncoding(KvCImportTextDecoder::UTF8);
  return *object;
}

// A missing result becomes an empty row list here, so this helper can't tell refused input from
// text without rows. MissingInput calls the parser directly to see the difference.
Rows fields(const QString& text, QChar separator = u';') {
  return KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(text, separator, &utf8())
      .value_or(Rows{});
}

// Unlike in fields(), a missing result stays visible: it comes back as one marker row, distinct
// from the empty list that line breaks alone produce.
QStringList rowTexts(const QString& text) {
  return KvCImportCSVParser::parseAsCStringCSVOriginalRowsSeperatorEncodingObject(text, u';',
                                                                                  &utf8())
      .value_or(QStringList{QStringLiteral("<nothing>")});
}

std::string show(const Rows& rows) {
  std::string out;
  for (const QStringList& row : rows)
    out += "[" + row.join(QStringLiteral("|")).toStdString() + "] ";
  return out;
}

// A lone quote switches quoting on or off and is dropped, two in a row give one literal quote and
// leave quoting alone, and three do both. In "He said ""hi""";2 the first quote opens, the pair
// gives a literal quote, and the final three give another and close, so the semicolon after them
// separates. While quoting is on, separators and line breaks are text. Empty lines make no row,
// and an empty last field is dropped: ;;; gives three fields, not four.
TEST(KvCImportCSVParser, QuoteAndLineRules) {
  const QString q = QStringLiteral("\"");
  struct Case {
    const char* what;
    QString text;
    Rows rows;
    // Expected row texts for the same input. Separators stay, so "x;y";z becomes x;y;z, and a;b;
    // keeps the last semicolon although its fields end at b.
    QStringList texts;
  } cases[] = {
      {"plain", QStringLiteral("a;b;c"), {{"a", "b", "c"}}, {"a;b;c"}},
      {"empty middle field", QStringLiteral("a;;c"), {{"a", "", "c"}}, {"a;;c"}},
      {"trailing separator drops the empty last field",
       QStringLiteral("a;b;"),
       {{"a", "b"}},
       {"a;b;"}},
      {"separators only", QStringLiteral(";;;"), {{"", "", ""}}, {";;;"}},
      {"quoted separator", QStringLiteral("\"x;y\";z"), {{"x;y", "z"}}, {"x;y;z"}},
      {"tripled quote closes",
       QStringLiteral("\"He said \"\"hi\"\"\";2"),
       {{"He said \"hi\"", "2"}},
       {"He said \"hi\";2"}},
      {"two quotes alone are one quote", QStringLiteral("\"\""), {{q}}, {q}},
      {"quoted empty field is one quote", QStringLiteral("a;\"\";c"), {{"a", q, "c"}}, {"a;\";c"}},
      {"doubled quote inside a quoted field", QStringLiteral("\"a\"\"b\""), {{"a\"b"}}, {"a\"b"}},
      {"lone quote toggles mid-field", QStringLiteral("ab\"c;d\"e"), {{"abc;de"}}, {"abc;de"}},
      {"CR LF and an empty line",
       QStringLiteral("a;b\r\n\r\nc;d\r\n"),
       {{"a", "b"}, {"c", "d"}},
       {"a;b", "c;d"}},
      {"LF alone", QStringLiteral("a;b\n\nc;d\n"), {{"a", "b"}, {"c", "d"}}, {"a;b", "c;d"}},
      {"CR alone", QStringLiteral("a;b\r\rc;d\r"), {{"a", "b"}, {"c", "d"}}, {"a;b", "c;d"}},
      {"other line ends",
       QStringLiteral("a\u000bb\u000cc\u0085d\u2028e\u2029f"),
       {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}, {"f"}},
       {"a", "b", "c", "d", "e", "f"}},
      {"quoted line break",
       QStringLiteral("\"a\nb\";c\nd"),
       {{"a\nb", "c"}, {"d"}},
       {"a\nb;c", "d"}},
      {"unclosed quote takes the rest",
       QStringLiteral("a;\"b\nc;d\ne"),
       {{"a", "b\nc;d\ne"}},
       {"a;b\nc;d\ne"}},
      {"two quotes leave quoting as it is",
       QStringLiteral("a\"\"\nb;c"),
       {{"a\""}, {"b", "c"}},
       {"a\"", "b;c"}},
      {"three quotes also toggle", QStringLiteral("a\"\"\"\nb;c"), {{"a\"\nb;c"}}, {"a\"\nb;c"}},
      {"lone quotes make no row", QStringLiteral("\"\n\"\nx"), {{"\n"}, {"x"}}, {"\n", "x"}},
      {"umlauts and euro",
       QStringLiteral("M\u00fcller;\u20ac 5"),
       {{"M\u00fcller", "\u20ac 5"}},
       {"M\u00fcller;\u20ac 5"}},
      {"text without a row", QStringLiteral("\r\n\n"), {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fields(c.text), c.rows) << show(fields(c.text));
    EXPECT_EQ(rowTexts(c.text), c.texts)
        << rowTexts(c.text).join(QStringLiteral("|")).toStdString();
  }
}

// Separates no result from an empty result. Without an encoding both calls return nothing. For
// empty text the field call returns nothing while the row text call returns an empty list, and a
// lone line break gives the field call a list with no rows.
TEST(KvCImportCSVParser, MissingInput) {
  EXPECT_FALSE(KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(QStringLiteral("a"), u';',
                                                                         nullptr));
  EXPECT_FALSE(KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(QString(), u';', &utf8()));
  EXPECT_FALSE(
      KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(QStringLiteral(""), u';', &utf8()));
  EXPECT_FALSE(KvCImportCSVParser::parseAsCStringCSVOriginalRowsSeperatorEncodingObject(
      QStringLiteral("a"), u';', nullptr));
  const auto texts = KvCImportCSVParser::parseAsCStringCSVOriginalRowsSeperatorEncodingObject(
      QString(), u';', &utf8());
  ASSERT_TRUE(texts);
  EXPECT_TRUE(texts->isEmpty());
  const auto none = KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(QStringLiteral("\n"),
                                                                              u';', &utf8());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->isEmpty());
}

// Where this format parts from RFC 4180, as python3's csv module reads it.
TEST(KvCImportCSVParser, DivergesFromRfc4180WhereTheFormatSays) {
  // In the first entry the outer quotes open and close, and the run of four between a and b yields
  // one literal quote, where the RFC reading takes it as two pairs.
  struct Case {
    const char* text;
    Rows ours;  // RFC reading in the comment
  } cases[] = {
      {"\"a\"\"\"\"b\"", {{"a\"b"}}},  // RFC: a""b
      {"a;b;", {{"a", "b"}}},          // RFC: a, b, empty
      {"ab\"c;d\"e", {{"abc;de"}}},    // RFC: ab"c, d"e
      {"a;\"\"", {{"a", "\""}}},       // RFC: a, empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(fields(QString::fromUtf8(c.text)), c.ours) << show(fields(QString::fromUtf8(c.text)));
  }
}

// Seeded files written by python3's csv.writer, with every separator and line end: our rows
// equal csv.reader's, and the row texts are cut at the same rows.
TEST(KvCImportCSVParser, AgreesWithPythonCsvOnItsCommonGround) {
  QString complaint;
  const QJsonArray cases =
      runPythonOracle(QStringLiteral("csv_oracle.py"),
                      {QString::number(oracleSeed()), QStringLiteral("400")}, &complaint);
  // If the script failed and gave back no cases, the loop would pass without checking anything, so
  // the count must match the 400 asked for above.
  ASSERT_EQ(cases.size(), 400) << complaint.toStdString();
  int failures = 0;
  for (const QJsonValue& value : cases) {
    const QJsonObject c = value.toObject();
    const QString text = c.value(QStringLiteral("text")).toString();
    const QChar separator = c.value(QStringLiteral("sep")).toString().at(0);
    Rows expected;
    for (const QJsonValue& row : c.value(QStringLiteral("rows")).toArray()) {
      QStringList list;
      for (const QJsonValue& field : row.toArray()) list.append(field.toString());
      expected.append(list);
    }
    const Rows ours = fields(text, separator);
    // rowTexts() passes a semicolon whatever separator the case uses, so the comparison below
    // rests on the row text carrying separators through as ordinary characters.
    const QStringList texts = rowTexts(text);
    // Equal lengths are the precondition for using the row number as an index into texts; on a
    // mismatch the loop doesn't start.
    bool aligned = texts.size() == ours.size();
    for (qsizetype i = 0; aligned && i < ours.size(); ++i) {
      // A row text is the row's fields joined by the separator (no field here holds a quote
      // run that the row text would read differently).
      aligned = texts[i] == ours[i].join(separator);
    }
    // The counter goes up for every bad case, but a message is written for the first five: with
    // eight bad cases, five are printed and the final check reports 8.
    if ((ours != expected || !aligned) && ++failures <= 5) {
      ADD_FAILURE() << "seed " << oracleSeed() << " text "
                    << QJsonDocument(QJsonArray{text}).toJson().toStdString() << "\nours   "
                    << show(ours) << "\npython " << show(expected);
    }
  }
  EXPECT_EQ(failures, 0);
}

// Text in each import encoding reaches the fields unchanged.
TEST(KvCImportCSVParser, FieldsKeepDecodedCharactersInEveryEncoding) {
  const QString original = QStringLiteral("Datum;Text\n03.07.2014;\"M\u00fcller; \u20ac\"\n");
  for (const auto& encoding : KvCImportEncodingObject::buildEncodingsArray()) {
    SCOPED_TRACE(encoding->name().toStdString());
    QByteArray bytes;
    // Encodes the sample without a byte-order mark, so the byte order has to come from the
    // encoding itself. The plain UTF32 and Unicode codes are given big-endian bytes.
    switch (encoding->encoding()) {
      case KvCImportTextDecoder::UTF8:
        bytes = original.toUtf8();
        break;
      case KvCImportTextDecoder::UTF16LittleEndian:
        // Copies the code units as they lie in memory, which is little-endian on a little-endian
        // host. The length is given in bytes, two per unit, because the data holds zero bytes: D
        // is 44 00.
        bytes = QByteArray(reinterpret_cast<const char*>(original.utf16()), original.size() * 2);
        break;
      case KvCImportTextDecoder::UTF32LittleEndian:
        for (char32_t c : original.toUcs4()) bytes.append(reinterpret_cast<const char*>(&c), 4);
        break;
      case KvCImportTextDecoder::UTF32BigEndian:
      case KvCImportTextDecoder::UTF32:
        for (char32_t c : original.toUcs4()) {
          // Writes the high byte first: the euro sign U+20AC comes out as 00 00 20 AC.
          for (int shift = 24; shift >= 0; shift -= 8) bytes.append(static_cast<char>(c >> shift));
        }
        break;
      case KvCImportTextDecoder::UTF16BigEndian:
      case KvCImportTextDecoder::Unicode:
        for (QChar c : original)
          bytes.append(static_cast<char>(c.unicode() >> 8)).append(static_cast<char>(c.unicode()));
        break;
      default:
        continue;  // the 8-bit and Japanese encodings hold these characters only in part
    }
    QString text;
    ASSERT_TRUE(encoding->decodeData(bytes, &text));
    const Rows rows =
        KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(text, u';', encoding.get())
            .value_or(Rows{});
    EXPECT_EQ(rows, (Rows{{"Datum", "Text"}, {"03.07.2014", "M\u00fcller; \u20ac"}}));
  }
}

}  // namespace
