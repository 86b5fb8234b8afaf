// OFX dates and amounts, and writing parse dictionaries back as OFX text.
#include "DateFormatter.h"
#include "KvOFXHelper.h"
#include "KvOFXParser.h"
#include "OFXTestSupport.h"

#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

namespace {

// The time parts default to zero, so utc(2015, 1, 23) is midnight, which is also what a text
// reduced to its day must give.
QDateTime utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
}

TEST(KvOFXHelperDates, Reading) {
  struct Case {
    const char* text;
    QDateTime date;  // invalid: none
  };
  // Eight digits that form a real day are the minimum: seven digits, month 13 and 30 February give
  // no date. A time is used only when it is complete, so the twelve digits of 201501231322 give
  // the day alone.
  const Case cases[] = {
      {"20150123132246.127[0:GMT]", utc(2015, 1, 23, 13, 22, 46, 127)},
      // The zone part is ignored: the bank's own wall clock and calendar day are kept.
      {"20150123132246.127[-5:EST]", utc(2015, 1, 23, 13, 22, 46, 127)},
      {"20150123132246", utc(2015, 1, 23, 13, 22, 46)},
      {"20150123", utc(2015, 1, 23)},
      {"20150123235959.999", utc(2015, 1, 23, 23, 59, 59, 999)},
      // A zone part inside the first 18 characters without milliseconds leaves only the day.
      {"20150123132246[-5:EST]", utc(2015, 1, 23)},
      {"201501231322", utc(2015, 1, 23)},
      {"20151323", QDateTime()},
      {"20150230", QDateTime()},
      {"2015012", QDateTime()},
      {"abcdefgh", QDateTime()},
      {"", QDateTime()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const QDateTime date = KvOFXHelper::instance().dateFromOFXDateString(QString::fromUtf8(c.text));
    EXPECT_EQ(date.isValid(), c.date.isValid());
    if (c.date.isValid()) {
      // Instants are compared in milliseconds, so the result does not depend on how either date
      // stores its time zone.
      EXPECT_EQ(date.toMSecsSinceEpoch(), c.date.toMSecsSinceEpoch())
          << date.toString(Qt::ISODateWithMs).toStdString();
    }
  }
}

// The direct reading agrees with ICU's strict reading of the same patterns.
TEST(KvOFXHelperDates, AgreesWithTheFormatters) {
  const KvOFXHelper& helper = KvOFXHelper::instance();
  // The fixed seed makes the run repeat the same 300 samples, so a failure can be reproduced. The
  // generator relies on the unsigned 32-bit arithmetic wrapping around.
  quint32 seed = 50;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  for (int i = 0; i < 300; ++i) {
    // Mostly plausible fields, some out of range.
    const QString day = QStringLiteral("%1%2%3")
                            .arg(1990 + next() % 50, 4, 10, QLatin1Char('0'))
                            .arg(next() % 14, 2, 10, QLatin1Char('0'))
                            .arg(next() % 33, 2, 10, QLatin1Char('0'));
    // Hours run from 0 to 25 and minutes and seconds from 0 to 61, so most times are valid and
    // some are just past the limit.
    const QString time = QStringLiteral("%1%2%3")
                             .arg(next() % 26, 2, 10, QLatin1Char('0'))
                             .arg(next() % 62, 2, 10, QLatin1Char('0'))
                             .arg(next() % 62, 2, 10, QLatin1Char('0'));
    const QString millis = QStringLiteral(".%1").arg(next() % 1000, 3, 10, QLatin1Char('0'));
    for (const QString& text : {day, day + time, day + time + millis}) {
      SCOPED_TRACE(text.toStdString());
      // The length picks the pattern: 8 digits of day, 14 with the time, 18 with the point and
      // three digits of milliseconds.
      const kvp::DateFormatter& formatter = text.size() == 18   ? helper.ofxDateFormatter3()
                                            : text.size() == 14 ? helper.ofxDateFormatter4()
                                                                : helper.ofxDateFormatter5();
      const QDateTime icu = formatter.dateFromString(text);
      const QDateTime ours = helper.dateFromOFXDateString(text);
      // Wherever ICU reads the text, the direct reading must give the same instant. If both refuse
      // it, there is nothing to compare.
      if (icu.isValid()) {
        EXPECT_EQ(ours.toMSecsSinceEpoch(), icu.toMSecsSinceEpoch());
      } else if (ours.isValid()) {
        // ICU refused the whole pattern; ours fell back to the day, as the reading rule says.
        EXPECT_EQ(ours.time(), QTime(0, 0));
        // The fallback is allowed only when the first eight characters are a valid day by
        // themselves.
        EXPECT_TRUE(helper.ofxDateFormatter5().dateFromString(text.left(8)).isValid());
      }
    }
  }
}

TEST(KvOFXHelperDates, Writing) {
  EXPECT_EQ(KvOFXHelper::ofxDateTimeStringFromDate(utc(2015, 1, 23, 15, 4, 5)),
            QStringLiteral("20150123150405"));
  EXPECT_EQ(KvOFXHelper::ofxDateTimeStringFromDate(utc(2015, 1, 23, 23, 59, 59)),
            QStringLiteral("20150123235959"));
  EXPECT_EQ(KvOFXHelper::ofxDateTimeStringFromDate(utc(2015, 12, 31)),
            QStringLiteral("20151231000000"));
  // An invalid date is written as an empty text.
  EXPECT_EQ(KvOFXHelper::ofxDateTimeStringFromDate(QDateTime()), QString());
  // KvDate shows the local wall clock when printed in UTC.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const qint64 offset = QTimeZone::systemTimeZone().offsetFromUtc(now);
  // Two hours east of UTC, for example, KvDate lies 7200 seconds ahead of the true time. The five
  // seconds allow for the time that passes between the two clock readings.
  EXPECT_LE(std::abs(KvOFXHelper::KvDate().toSecsSinceEpoch() - now.toSecsSinceEpoch() - offset),
            5);
}

TEST(KvOFXHelperAmounts, Reading) {
  struct Case {
    const char* text;
    const char* value;  // none: no number
  };
  // When both separators occur, the later kind is the decimal mark and the earlier one groups:
  // 12.345,67 is 12345.67. A lone comma is a decimal mark, as in 1000,25. The decimal mark may
  // occur only once, so 1,2,3 gives no number. The minus sign and the en dash of Unicode count as
  // a minus. Spaces around the number are dropped, but spaces, letters or exponents within it make
  // it unreadable.
  const Case cases[] = {
      {"1000,25", "1000.25"},
      {"-12.50", "-12.5"},
      {"12,345.67", "12345.67"},
      {"12.345,67", "12345.67"},
      {"1,234,567.89", "1234567.89"},
      {"+5", "5"},
      {"\u221212.50", "-12.5"},
      {"\u20133", "-3"},
      {"\u2212", nullptr},
      {".5", "0.5"},
      {"5.", "5"},
      {" 7.10 ", "7.1"},
      {"-0.00", "0"},
      {"0000123.4500", "123.45"},
      {"1e5", nullptr},
      {"1.2.3", nullptr},
      {"1,2,3", nullptr},
      {"12.345.678,9", "12345678.9"},
      {"1,234.567.8", nullptr},
      {"-", nullptr},
      {",", nullptr},
      {"", nullptr},
      {"+", nullptr},
      {"abc", nullptr},
      {"n/a", nullptr},
      {"\u20AC", nullptr},
      {"12 Rp", nullptr},
      {"1 000", nullptr},
      {"EUR 5", nullptr},
      // More significant digits than the decimal type holds: none, never rounded.
      {"1234567890123456789012345678901234567890", nullptr},
      {"0.12345678901234567890123456789012345678901", nullptr},
      // Exactly representable however long.
      {"1000000000000000000000000000000000000000", "1000000000000000000000000000000000000000"},
      {"12345678901234567890123456789012345678", "12345678901234567890123456789012345678"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto number =
        KvOFXHelper::instance().decimalNumberFromOFXAmountString(QString::fromUtf8(c.text));
    // Has to stop the test on a mismatch, since the value is read right below.
    ASSERT_EQ(number.has_value(), c.value != nullptr);
    if (c.value) {
      EXPECT_EQ(number->toString(), QString::fromUtf8(c.value));
    }
  }
  // Beyond the exponent range.
  EXPECT_FALSE(KvOFXHelper::instance().decimalNumberFromOFXAmountString(QStringLiteral("1") +
                                                                        QString(200, u'0')));
}

TEST(KvOFXHelperAmounts, WritingAndReadingBack) {
  struct Case {
    const char* value;
    const char* text;
  };
  // Amounts are written with two decimals, commas between thousands and halves rounded to the even
  // digit: 2.675 becomes 2.68, but 2.665 becomes 2.66. Rounding may carry into a new group, as
  // 999.999 does, and -0.004 loses its sign along with its digits.
  const Case cases[] = {
      {"1234.5", "1,234.50"},  {"-1234567.891", "-1,234,567.89"},
      {"0", "0.00"},           {"2.675", "2.68"},
      {"2.665", "2.66"},       {"-0.004", "0.00"},
      {"999.999", "1,000.00"}, {"12", "12.00"},
  };
  const KvOFXHelper& helper = KvOFXHelper::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const kvp::Decimal value = kvp::Decimal::fromString(QString::fromUtf8(c.value));
    const auto text = helper.ofxAmountStringFromDecimalNumber(value);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, QString::fromUtf8(c.text));
    const auto back = helper.decimalNumberFromOFXAmountString(*text);
    ASSERT_TRUE(back);
    kvp::Decimal rounded;
    // Writing loses digits beyond the second decimal, so the text read back is compared with the
    // rounded value: -1234567.891 returns as -1234567.89.
    kvp::Decimal::round(rounded, value, 2, kvp::RoundingMode::Bankers);
    EXPECT_EQ(*back, rounded);
  }
  // A missing value and one that is not a number have no text at all, which keeps them distinct
  // from 0.00.
  EXPECT_FALSE(helper.ofxAmountStringFromDecimalNumber(std::nullopt));
  EXPECT_FALSE(helper.ofxAmountStringFromDecimalNumber(kvp::Decimal::notANumber()));
}

TEST(KvOFXHelperText, DictionaryRoundTripWithEscapes) {
  // The MEMO text already looks like an escape. Its ampersand must be escaped again when written,
  // or reading it back would turn it into a plain less-than sign.
  const QVariantMap dict{
      {"SONRS", QVariantMap{{"STATUS", QVariantMap{{"CODE", "0"}, {"SEVERITY", "INFO"}}},
                            {"USERPASS", "a<b&c>d"},
                            {"MEMO", "&lt; stays literal"},
                            {"FI", QVariantMap{{"ORG", "A&B"}}}}},
      {"LIST", QVariantList{QVariantMap{{"X", "1"}}, QVariantMap{{"X", "2"}}}},
  };
  const QString text = KvOFXHelper::ofxDictionaryToString(dict);
  // A plain value is written without an end tag and ends with its line, so an unescaped bracket
  // inside it would read as a new tag.
  EXPECT_TRUE(text.contains(QStringLiteral("<USERPASS>a&lt;b&amp;c&gt;d\n"))) << text.toStdString();
  // The written text has no OFX header, so the parser entry that does not expect one is used.
  const auto back = KvOFXParser(text.toUtf8()).parseDataAndIgnoreOfxHeader();
  ASSERT_TRUE(back);
  EXPECT_EQ(ofxtest::json(*back), ofxtest::json(dict));
}

TEST(KvOFXHelperText, ArraysWriteOnlyTheirAggregates) {
  // Plain strings in a list and the integer under N are not written. Of A only the map remains,
  // framed by its own tag.
  const QVariantMap dict{{"LANGUAGE", QVariantList{"ENG", "GER"}},
                         {"A", QVariantList{"t", QVariantMap{{"B", "1"}}}},
                         {"N", 5}};
  EXPECT_EQ(KvOFXHelper::ofxDictionaryToString(dict), QStringLiteral("<A>\n<B>1\n</A>\n"));
}

TEST(KvOFXHelperText, PrettyPrint) {
  // Each open aggregate indents the lines inside it by one tab. A tag with a value on its line
  // opens no level, so after B the end tag of A returns to one tab; the header line opens none
  // either. The result ends with a line break even if the input did not.
  EXPECT_EQ(KvOFXHelper::prettyPrintOfxMessageString(
                QStringLiteral("<?OFX x?>\n<OFX>\n<A>\n<B>1\n</A>\n</OFX>")),
            QStringLiteral("<?OFX x?>\n<OFX>\n\t<A>\n\t\t<B>1\n\t</A>\n</OFX>\n"));
}

}  // namespace
