/*
 * Tests the shared helper for amounts, dates, digit strings and segment names, and the Base64
 * functions. Amounts and Base64 are compared with tab-separated fixture files read by tabRows, the
 * rest with values written out here. KvHBCIHelper::helper() hands out one instance that the tests
 * share, and the amount test also changes the process-wide default locale for its duration.
 */
#include "KvBase64.h"
#include "KvHBCIHelper.h"

#include "DateFormatter.h"
#include "Decimal.h"
#include "NumberFormatter.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// The tab-separated rows of a fixture in this folder (empty columns kept).
std::vector<QStringList> tabRows(const QString& name) {
  QFile file(QStringLiteral(KV_TEST_DATA_DIR "/") + name);
  // A file that cannot be opened only records a failure and yields no rows; the row count asserted
  // by each caller then ends that test instead of letting an empty loop pass.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
  std::vector<QStringList> rows;
  for (const QByteArray& line : file.readAll().split('\n')) {
    // The newline at the end of the file leaves an empty last piece, which is not a row.
    if (!line.isEmpty()) {
      rows.push_back(QString::fromUtf8(line).split(QLatin1Char('\t')));
    }
  }
  return rows;
}

// A user locale with its own digits and minus sign must not reach the wire.
class PersianLocale {
 public:
  // The default locale belongs to the whole process, so the old one is saved first and put back by
  // the destructor, even when an ASSERT leaves the test early.
  PersianLocale() : saved_(QLocale()) { QLocale::setDefault(QLocale(QStringLiteral("fa_IR"))); }
  ~PersianLocale() { QLocale::setDefault(saved_); }

 private:
  QLocale saved_;
};

TEST(KvHBCIHelper, AmountsMatchPythonDecimalUnderAPersianLocale) {
  // Needs a name: an unnamed temporary would be destroyed at the end of this statement and restore
  // the old locale before an amount is formatted.
  PersianLocale persian;
  kvp::NumberFormatter& sepa = KvHBCIHelper::helper().sepaAmountNumberFormatter();
  const auto rows = tabRows(QStringLiteral("amount_cases.txt"));
  ASSERT_GT(rows.size(), 200u);
  for (const QStringList& row : rows) {
    // Column 0 is the decimal, column 1 the HBCI amount and column 2 the SEPA amount. The size is
    // asserted, not just expected, because the columns are indexed below.
    ASSERT_EQ(row.size(), 3);
    bool ok = false;
    const kvp::Decimal value = kvp::Decimal::fromString(row[0], &ok);
    ASSERT_TRUE(ok) << row[0].toStdString();
    EXPECT_EQ(KvHBCIHelper::hbciAmountStringFromDecimalNumber(value), row[1])
        << row[0].toStdString();
    EXPECT_EQ(sepa.stringFromNumber(value), row[2]) << row[0].toStdString();
  }
  const std::optional<kvp::Decimal> read = sepa.numberFromString(QStringLiteral("1234.57"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, kvp::Decimal::fromString(u"1234.57"));
  EXPECT_TRUE(
      KvHBCIHelper::hbciAmountStringFromDecimalNumber(kvp::Decimal::notANumber()).isEmpty());
}

TEST(KvHBCIHelper, DatesAndTimestamps) {
  const QDateTime march(QDate(2015, 3, 3), QTime(12, 0), QTimeZone::utc());
  EXPECT_EQ(KvHBCIHelper::hbciDateStringFromDate(march), QStringLiteral("20150303"));
  EXPECT_TRUE(KvHBCIHelper::hbciDateStringFromDate(QDateTime()).isEmpty());

  // The "Z" of the SEPA time stamp names UTC, so the clock time is UTC whatever the zone.
  const QDateTime berlin(QDate(2021, 7, 1), QTime(14, 5, 9), QTimeZone("Europe/Berlin"));
  // Berlin is two hours ahead of UTC in July, so 14:05:09 must appear as 12:05:09.
  EXPECT_EQ(KvHBCIHelper::helper().sepaTimestampDateFormatter().stringFromDate(berlin),
            QStringLiteral("2021-07-01T12:05:09Z"));

  const KvHBCIHelper& h = KvHBCIHelper::helper();
  const auto at = [](int y, int m, int d, int hour) {
    return QDateTime(QDate(y, m, d), QTime(hour, 0), QTimeZone::utc());
  };
  // The comparison goes by calendar day. January 31 is before February 1 although 31 is greater
  // than 1, so month and year must weigh more than the day. Two times on the same day, 9 and 18
  // o'clock, are neither before nor after each other, while one hour across New Year is enough.
  EXPECT_TRUE(h.dateIsBeforeDate(at(2021, 1, 31, 12), at(2021, 2, 1, 12)));
  EXPECT_FALSE(h.dateIsAfterDate(at(2021, 1, 31, 12), at(2021, 2, 1, 12)));
  EXPECT_TRUE(h.dateIsAfterDate(at(2021, 2, 1, 12), at(2021, 1, 31, 12)));
  EXPECT_FALSE(h.dateIsBeforeDate(at(2021, 5, 15, 9), at(2021, 5, 15, 18)));
  EXPECT_FALSE(h.dateIsAfterDate(at(2021, 5, 15, 18), at(2021, 5, 15, 9)));
  EXPECT_TRUE(h.dateIsBeforeDate(at(2020, 12, 31, 23), at(2021, 1, 1, 0)));
}

TEST(KvHBCIHelper, DigitsCharacterSetsAndParameterCodes) {
  const KvHBCIHelper& h = KvHBCIHelper::helper();
  // The digits are joined across what is skipped: "1" and "4" give 14. Without digits or without a
  // string the result is 0, and 40 nines stop at the largest qint64 instead of wrapping around.
  EXPECT_EQ(h.integerFromStringByIgnoringNonDigitCharacters(QStringLiteral("HHD1.4")), 14);
  EXPECT_EQ(h.integerFromStringByIgnoringNonDigitCharacters(QStringLiteral("no digits")), 0);
  EXPECT_EQ(h.integerFromStringByIgnoringNonDigitCharacters(std::nullopt), 0);
  EXPECT_EQ(h.integerFromStringByIgnoringNonDigitCharacters(QString(40, QLatin1Char('9'))),
            std::numeric_limits<qint64>::max());

  // An empty string passes since it holds no foreign character, but a missing string or a missing
  // set does not.
  EXPECT_TRUE(h.stringContainsOnlyCharactersFromSet(QString(), h.digitCharacters()));
  EXPECT_TRUE(h.stringContainsOnlyCharactersFromSet(QStringLiteral("0815"), h.digitCharacters()));
  EXPECT_FALSE(h.stringContainsOnlyCharactersFromSet(QStringLiteral("08a"), h.digitCharacters()));
  EXPECT_FALSE(h.stringContainsOnlyCharactersFromSet(std::nullopt, h.digitCharacters()));
  EXPECT_FALSE(h.stringContainsOnlyCharactersFromSet(QStringLiteral("1"), std::nullopt));

  EXPECT_EQ(KvHBCIHelper::parameterCodeForSegmentCode(QStringLiteral("HKCCS")), "HICCSS");
  EXPECT_EQ(KvHBCIHelper::parameterCodeForSegmentCode(QStringLiteral("HKUEB")), "HIUEBS");
  EXPECT_EQ(KvHBCIHelper::parameterCodeForSegmentCode(QStringLiteral("DKKKU")), "DIKKUS");
  EXPECT_TRUE(KvHBCIHelper::isMacOS_10_8_orNewer());
}

TEST(KvHBCIHelper, SegmentNameTable) {
  // Threads arriving together build the table once.
  std::vector<std::thread> threads;
  // Sized before the threads start, so each writes its own element and the vector never
  // reallocates under them. The names may be read only after all joins.
  std::vector<std::optional<QString>> names(4);
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&names, i] {
      names[static_cast<std::size_t>(i)] =
          KvHBCIHelper::helper().nameForSegment(QStringLiteral("HKSAL"));
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  for (const auto& n : names) {
    EXPECT_EQ(n, QStringLiteral("Saldenabfrage"));
  }
  const KvHBCIHelper& h = KvHBCIHelper::helper();
  // Fixes the size of the table, so adding or removing a name means changing this number as well.
  EXPECT_EQ(h.segmentNameCount(), 498);

  // The combining diaeresis. Some names hold "u" followed by this mark, others the single
  // character "ü"; QString compares code units, so the two spellings are different and each row
  // must keep the one used in the table.
  const QString d = QString(QChar(0x0308));
  const struct {
    const char* code;
    QString name;
  } rows[] = {
      {"HNHBK", QStringLiteral("Nachrichtenkopf")},
      {"HNVSK", QStringLiteral("Verschlu") + d + QStringLiteral("sselungskopf")},
      {"HNVSD", QStringLiteral("Verschlu") + d + QStringLiteral("sselte Daten")},
      {"DIPINS", QStringLiteral("BPD-Erweiterung fu") + d + QStringLiteral("r PIN-TAN-Verfahren")},
      {"HKKAZ", QStringLiteral("Kontoumsa") + d + QStringLiteral("tze anfragen/Zeitraum")},
      {"HIRMG", QString::fromUtf8("R\xc3\xbc"
                                  "ckmeldungen zur Gesamtnachricht")},
      {"HITANS", QStringLiteral("Zwei-Schritt-TAN-Einreichung, Parameter")},
      {"HKCCS", QString::fromUtf8("SEPA-Einzel\xc3\xbc"
                                  "berweisung")},
      {"DKKKU", QString::fromUtf8("Kreditkartenums\xc3\xa4tze anfordern")},
      {"HIKAU", QString::fromUtf8("\xc3\x9c"
                                  "bersicht Kontoausz\xc3\xbcge (r\xc3\xbc"
                                  "ckmelden?)")},
      // Listed twice: the later name wins.
      {"HKFDA", QStringLiteral("Finanzdatenformat anfordern")},
      {"HIFDAS", QStringLiteral("Finanzdatenformat anfordern Parameter")},
      {"HIFDA", QString::fromUtf8("Finanzdatenformat r\xc3\xbc"
                                  "ckmelden")},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(h.nameForSegment(QLatin1String(row.code)), row.name) << row.code;
  }
  EXPECT_FALSE(h.nameForSegment(QStringLiteral("HKIDN")).has_value());
  EXPECT_FALSE(h.nameForSegment(QStringLiteral("HKEND")).has_value());
  EXPECT_FALSE(h.nameForSegment(QStringLiteral("HIKIM")).has_value());
  EXPECT_FALSE(h.nameForSegment(QStringLiteral("XXXXX")).has_value());
}

TEST(KvBase64, MatchesPythonBase64) {
  const auto rows = tabRows(QStringLiteral("base64_cases.txt"));
  ASSERT_GT(rows.size(), 40u);
  for (const QStringList& row : rows) {
    ASSERT_EQ(row.size(), 3);
    const QByteArray bytes = QByteArray::fromHex(row[0].toLatin1());
    // A fixture row cannot contain a line break, so "|" stands for it; that character is not in
    // the Base64 alphabet.
    QString lines = row[2];
    lines.replace(QLatin1Char('|'), QLatin1Char('\n'));
    EXPECT_EQ(KvBase64::base64Encoding(bytes), row[1]);
    EXPECT_EQ(KvBase64::base64EncodingWithLineLength(bytes, 76), lines);
    EXPECT_EQ(KvBase64::dataWithBase64EncodedString(row[1]), bytes);
    EXPECT_EQ(KvBase64::dataWithBase64EncodedString(lines), bytes);
  }
}

TEST(KvBase64, LenientDecoding) {
  // Blanks and line breaks are skipped, and decoding ends at the first "=". So "YWI=YWJj" gives
  // "ab" and the second group is not read, while "YW Jj\r\nYW I=" gives "abc" and then "ab".
  const struct {
    QString text;
    QByteArray bytes;
  } rows[] = {
      {QStringLiteral("YWJj=garbage"), "abc"},
      {QStringLiteral("YW Jj\r\nYW I="), "abcab"},
      {QStringLiteral("YWI=YWJj"), "ab"},
      {QStringLiteral("YQ=="), "a"},
      {QStringLiteral("YWJjZ"), "abc"},    // an unfinished group without "=" is dropped
      {QStringLiteral("YWJjZ="), "abc"},   // one six-bit value makes no byte
      {QStringLiteral("YWJj\u00e9"), ""},  // not ASCII
      {QString(), ""},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(KvBase64::dataWithBase64EncodedString(row.text), row.bytes) << row.text.toStdString();
  }
  EXPECT_EQ(KvBase64::dataWithBase64EncodedString(std::nullopt), QByteArray());
  // 57 bytes make 19 groups of four, that is 76 characters; the 77th is the newline that also
  // closes a full last line.
  EXPECT_EQ(KvBase64::base64EncodingWithLineLength(QByteArray(57, 'x'), 76).size(), 77);
  EXPECT_TRUE(KvBase64::base64EncodingWithLineLength(QByteArray(57, 'x'), 76).endsWith('\n'));
  // A line is not cut inside a group of four: six bytes give eight characters on one line although
  // the limit is 6.
  EXPECT_EQ(KvBase64::base64EncodingWithLineLength(QByteArray(6, 'x'), 6), "eHh4eHh4\n");
}

}  // namespace
