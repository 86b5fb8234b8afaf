/*
 * Checks how kvp::DateFormatter writes dates and reads them back, with instants in GMT as the
 * common measure. Reading goes through two calls: dateFromString takes a whole text and answers
 * with an invalid date on refusal, while getObjectValueForStringRangeError returns a bool and can
 * also narrow a range and fill an error. Locale, pattern, style, zone and leniency are state of
 * the formatter, and the tests change them midway on one object, so each expectation depends on
 * the setters called above it.
 */
#include "DateFormatter.h"
#include "TestValues.h"

#include <gtest/gtest.h>

#include <cstring>

using kvp::DateFormatter;

namespace {

using kvtest::gmt;

using kvtest::str;

TEST(DateFormatterTest, FixedPatternsWorkInGMTByDefault) {
  DateFormatter f;
  f.setLocale("de_DE");
  f.setDateFormat("yyyyMMdd");
  EXPECT_EQ(str(f.timeZone()), "GMT");
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 3, 5))), "20140305");
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 3, 5, 23, 59))), "20140305");
  EXPECT_EQ(f.dateFromString("20140305"), gmt(2014, 3, 5));
  // The whole text has to be used up: eight digits fill the pattern, and the ninth refuses the
  // date.
  EXPECT_FALSE(f.dateFromString("201403051").isValid());
  QDateTime date;
  // The length may reach past the end of the text (2 + 20 against 12 characters). On success the
  // range comes back as the part that was read, here start 2 and length 8.
  kvp::TextRange range{2, 20};
  ASSERT_TRUE(f.getObjectValueForStringRangeError(&date, "A 19991231 B", &range, nullptr));
  EXPECT_EQ(date, gmt(1999, 12, 31));
  EXPECT_EQ(range, (kvp::TextRange{2, 8}));
  f.setDateFormat("ddMMyy");
  EXPECT_EQ(f.dateFromString("311299"), gmt(1999, 12, 31));
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 3, 5))), "050314");
  f.setDateFormat("yyyyMMdd");
  EXPECT_FALSE(f.dateFromString("").isValid());
  f.setTimeZone("Europe/Berlin");
  // Berlin is one hour ahead of GMT in early March, so 23:30 on the 5th is already 00:30 on the
  // 6th there. Reading goes the other way: midnight of the 6th in Berlin is 23:00 GMT on the 5th.
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 3, 5, 23, 30))), "20140306");
  EXPECT_EQ(f.dateFromString("20140306"), gmt(2014, 3, 5, 23));
}

TEST(DateFormatterTest, StylesFollowTheLocale) {
  DateFormatter f;
  f.setLocale("de_DE");
  f.setDateStyle(DateFormatter::Style::Short);
  EXPECT_EQ(str(f.dateFormat()), "dd.MM.yy");
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 12, 24))), "24.12.14");
  // The style outlives the change of locale: the pattern is derived anew from it, not kept from
  // de_DE.
  f.setLocale("en_US");
  EXPECT_EQ(str(f.dateFormat()), "M/d/yy");
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 12, 24))), "12/24/14");
  f.setTimeStyle(DateFormatter::Style::Short);
  // The character before PM is U+202F, a narrow no-break space from the locale data; a plain space
  // here would not compare equal.
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 12, 24, 15, 5))), "12/24/14, 3:05\u202fPM");
  // An explicit pattern replaces both styles, so the time disappears from the output. A single y
  // writes the year in full, unlike yy.
  f.setDateFormat("M/d/y");
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 12, 24, 15, 5))), "12/24/2014");
}

TEST(DateFormatterTest, LenientParsingAndPartialRanges) {
  DateFormatter f;
  f.setLocale("de_DE");
  f.setDateFormat("dd.MM.yy");
  EXPECT_EQ(f.dateFromString("24.12.13"), gmt(2013, 12, 24));
  EXPECT_EQ(f.dateFromString("24 12 13"), gmt(2013, 12, 24));
  // Leniency covers the separators between fields, but a missing year still refuses the text.
  EXPECT_FALSE(f.dateFromString("24.12.").isValid());
  f.setLenient(false);
  EXPECT_FALSE(f.dateFromString("24 12 13").isValid());
  f.setDateFormat("yyyyMMdd");
  EXPECT_FALSE(f.dateFromString("201403").isValid());
  f.setDateFormat("dd.MM.yy");
  QDateTime date;
  kvp::TextRange range{3, 20};
  ASSERT_TRUE(f.getObjectValueForStringRangeError(&date, "on 24.12.13 at noon", &range, nullptr));
  EXPECT_EQ(date, gmt(2013, 12, 24));
  EXPECT_EQ(range, (kvp::TextRange{3, 8}));
  kvp::SystemError error;
  // Without a range the date must fill the text, so the trailing " x" that a range would leave
  // unread is now a failure, and the error is filled.
  EXPECT_FALSE(f.getObjectValueForStringRangeError(&date, "24.12.13 x", nullptr, &error));
  EXPECT_FALSE(error.isNull());
}

// Lenient reading forgives the separators, never a field the calendar does not have: such a date
// is refused, not rolled over into another one (month 31 would be July two years on).
TEST(DateFormatterTest, ImpossibleMonthsAndDaysAreRefusedEvenWhenLenient) {
  const struct {
    const char* locale;
    const char* pattern;  // empty: the short date style
    const char* text;
    bool lenient;
    QDateTime expected;  // invalid: refused
  } cases[] = {
      {"en_US", "", "31/31/31", true, {}},
      {"en_US", "", "13/1/24", true, {}},
      {"en_US", "", "0/10/24", true, {}},
      {"en_US", "", "2/29/23", true, {}},
      {"en_US", "", "2/29/24", true, gmt(2024, 2, 29)},
      {"en_US", "", "12/24/13", true, gmt(2013, 12, 24)},
      {"de_DE", "dd.MM.yy", "32.12.13", true, {}},
      {"de_DE", "dd.MM.yy", "24.13.13", true, {}},
      {"de_DE", "dd.MM.yy", "00.12.13", true, {}},
      {"de_DE", "dd.MM.yy", "31 04 13", true, {}},
      {"de_DE", "dd.MM.yy", "30 04 13", true, gmt(2013, 4, 30)},
      {"de_DE", "dd.MM.yyyy HH:mm", "24.12.2013 24:30", true, {}},
      {"de_DE", "dd.MM.yyyy HH:mm", "24.12.2013 23:30", true, gmt(2013, 12, 24, 23, 30)},
      // Abutting digit fields take a faster way; it refuses the same dates.
      {"de_DE", "yyyyMMdd", "20141305", true, {}},
      {"de_DE", "yyyyMMdd", "20140230", true, {}},
      {"de_DE", "yyyyMMdd", "20140228", true, gmt(2014, 2, 28)},
      {"de_DE", "yyyyMMdd", "20141305", false, {}},
      {"de_DE", "yyyy-MM-dd", "2014-02-28", false, gmt(2014, 2, 28)},
  };
  for (const auto& c : cases) {
    DateFormatter f;
    f.setLocale(c.locale);
    if (*c.pattern)
      f.setDateFormat(c.pattern);
    else
      f.setDateStyle(DateFormatter::Style::Short);
    f.setLenient(c.lenient);
    const std::string where = std::string(c.locale) + " " + c.pattern + " " + c.text;
    EXPECT_EQ(f.dateFromString(c.text), c.expected) << where;
    QDateTime date;
    kvp::SystemError error;
    EXPECT_EQ(f.getObjectValueForStringRangeError(&date, c.text, nullptr, &error),
              c.expected.isValid())
        << where;
    // The error is set exactly when the date is refused; a successful read leaves it null.
    EXPECT_EQ(error.isNull(), c.expected.isValid()) << where;
    // Read from within a longer text, as far as a date goes.
    kvp::TextRange range{2, qsizetype(std::strlen(c.text))};
    // The text replaces %1 behind "> ", so it begins at index 2 and the range covers just the
    // date. The verdict has to match the one for the text alone.
    EXPECT_EQ(f.getObjectValueForStringRangeError(
                  &date, QStringLiteral("> %1 <").arg(QLatin1String(c.text)), &range, nullptr),
              c.expected.isValid())
        << where;
  }
}

}  // namespace

// A text longer than any written date is no date, even where ICU would read one (leading
// zeros of a day field); a date at the start of a long text is still read through a range.
TEST(DateFormatterTest, TextsLongerThanADateAreNoDates) {
  DateFormatter f;
  f.setLocale("de_DE");
  f.setDateFormat("d.M.y");
  const QString date = QStringLiteral("1.01.2024");
  // Zeros fill the text up to exactly maxDateLength characters, the longest that is still read.
  // One more zero below tips it over.
  const QString padded = QString(DateFormatter::maxDateLength - date.size(), u'0') + date;
  EXPECT_EQ(f.dateFromString(padded), gmt(2024, 1, 1));
  // Surrounding blanks do not count towards the limit.
  EXPECT_EQ(f.dateFromString("  " + padded + "  "), gmt(2024, 1, 1));
  EXPECT_FALSE(f.dateFromString(u'0' + padded).isValid());
  QDateTime read;
  EXPECT_FALSE(f.getObjectValueForStringRangeError(&read, u'0' + padded, nullptr, nullptr));
  EXPECT_FALSE(f.dateFromString(QString(128000, u'7')).isValid());
  const QString longText = QStringLiteral("15.01.2024 ") + QString(500, u'x');
  // The range spans all 511 characters, yet the read succeeds and reports only the ten of the
  // date: the limit does not refuse a long text that is read through a range.
  kvp::TextRange range{0, longText.size()};
  ASSERT_TRUE(f.getObjectValueForStringRangeError(&read, longText, &range, nullptr));
  EXPECT_EQ(read, gmt(2024, 1, 15));
  EXPECT_EQ(range, (kvp::TextRange{0, 10}));
}
