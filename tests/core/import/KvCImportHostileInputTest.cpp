/*
 * Feeds damaged and oversized CSV input to the import's decoders and to two parser calls, one
 * returning split fields and one the original row texts. The mutation test derives each round's
 * bytes from one valid sample and passes them to a helper that compares both results. The size
 * test skips the mutations and checks exact row, column and field sizes instead. Random choices
 * come from one seeded generator, so a failing round can be repeated.
 */
#include "KvCImportCSVParser.h"
#include "KvCImportEncodingObject.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Decodes `bytes` in every import encoding and parses what decodes: the two row lists must
// stay aligned (same number of rows), every row text non-empty.
void decodeAndParse(const QByteArray& bytes, QChar separator, const std::string& what) {
  for (const auto& encoding : KvCImportEncodingObject::buildEncodingsArray()) {
    QString text;
    // Damaged bytes may be refused by an encoding; that is an accepted outcome, not a failure.
    if (!encoding->decodeData(bytes, &text)) continue;
    const auto rows =
        KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(text, separator, encoding.get());
    const auto texts = KvCImportCSVParser::parseAsCStringCSVOriginalRowsSeperatorEncodingObject(
        text, separator, encoding.get());
    ASSERT_TRUE(texts) << what;
    // A missing row list counts as zero rows, so it passes only when the text list is empty too.
    ASSERT_EQ(rows.value_or(QList<QStringList>{}).size(), texts->size())
        << what << " in " << encoding->name().toStdString();
    for (const QString& row : *texts) ASSERT_FALSE(row.isEmpty()) << what;
  }
}

QByteArray mutateParserInput(QByteArray bytes, std::mt19937& rng) {
  static const QByteArray pieces[] = {
      QByteArrayLiteral("\""),       QByteArrayLiteral("\"\""),
      QByteArrayLiteral("\"\"\""),   QByteArrayLiteral(";"),
      QByteArrayLiteral("\t"),       QByteArray(1, '\0'),
      QByteArrayLiteral("\r"),       QByteArrayLiteral("\xef\xbb\xbf"),
      QByteArrayLiteral("\xff\xfe"), QByteArrayLiteral("\xfe\xff"),
      QByteArrayLiteral("\xd8"),     QByteArrayLiteral("\xdc\x00"),
      QByteArrayLiteral("\xc3"),     QByteArrayLiteral("\\u12"),
      QByteArrayLiteral("\x1b$B"),
  };
  const int steps = 1 + static_cast<int>(rng() % 8);
  // Truncating at 0 or removing the last bytes can empty the input; stopping then keeps the modulo
  // below from dividing by zero.
  for (int i = 0; i < steps && !bytes.isEmpty(); ++i) {
    const auto at = static_cast<qsizetype>(rng() % static_cast<quint32>(bytes.size()));
    switch (rng() % 4) {
      case 0:
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (rng() % 8)));
        break;
      case 1:
        bytes.truncate(at);
        break;
      case 2:
        bytes.insert(at, pieces[rng() % std::size(pieces)]);
        break;
      default:
        // Up to three bytes go; a count reaching past the end removes just what is left.
        bytes.remove(at, 1 + static_cast<qsizetype>(rng() % 3));
        break;
    }
  }
  return bytes;
}

TEST(KvCImportHostileInput, MutatedFilesDecodeAndParseAligned) {
  const QByteArray base =
      QStringLiteral(
          "Datum;Betrag;Text\r\n03.07.2014;-1.234,50;\"M\u00fcller; \"\"Laden\"\"\"\n"
          "04.07.2014;12,00;\"zwei\nZeilen\"\r05.07.2014;\u20ac 3;\u65e5\u672c\n")
          .toUtf8();
  const QByteArray count = qgetenv("KV_IMPORT_MUTATIONS");
  const int rounds = count.isEmpty() ? 300 : count.toInt();
  const QByteArray seedText = qgetenv("KV_IMPORT_SEED");
  const unsigned seed = seedText.isEmpty() ? 52u : seedText.toUInt();
  // The generator runs on across rounds, so repeating round 7 needs the same seed and at least 8
  // rounds.
  std::mt19937 rng(seed);
  for (int i = 0; i < rounds; ++i) {
    const QByteArray bytes = mutateParserInput(base, rng);
    decodeAndParse(bytes, u';', "seed " + std::to_string(seed) + " round " + std::to_string(i));
    // A fatal assertion leaves only the helper, so the loop has to stop itself here.
    if (HasFatalFailure()) return;
  }
}

TEST(KvCImportHostileInput, HugeFieldAndManyColumns) {
  const auto encoding = KvCImportEncodingObject::encodingObjectWithEncoding(4);
  QByteArray field(10 * 1024 * 1024, 'x');
  // Gives one row of three fields, a, the quoted 10485760 characters and b.
  field.prepend("a;\"").append("\";b\n");
  QString text;
  ASSERT_TRUE(encoding->decodeData(field, &text));
  const auto big =
      KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(text, u';', encoding.get());
  const auto bigTexts = KvCImportCSVParser::parseAsCStringCSVOriginalRowsSeperatorEncodingObject(
      text, u';', encoding.get());
  ASSERT_TRUE(big && bigTexts);
  ASSERT_EQ(big->size(), 1);
  ASSERT_EQ(bigTexts->size(), 1);
  EXPECT_EQ(big->at(0).size(), 3);
  EXPECT_EQ(big->at(0).at(1).size(), 10 * 1024 * 1024);
  QByteArray columns;
  for (int i = 0; i < 100000; ++i) columns.append("c;");
  columns.append("\nnext");
  const auto rows = KvCImportCSVParser::parseCSVStringSeperatorEncodingObject(
      QString::fromLatin1(columns), u';', encoding.get());
  ASSERT_TRUE(rows);
  ASSERT_EQ(rows->size(), 2);
  // The separator before the line break opens no further, empty column: 100000 times "c;" stays
  // 100000 fields.
  EXPECT_EQ(rows->at(0).size(), 100000);
  EXPECT_EQ(rows->at(1), QStringList{QStringLiteral("next")});
}

}  // namespace
