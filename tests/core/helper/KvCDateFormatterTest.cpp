#include "KvCDateFormatter.h"
#include "KvHelper.h"
#include "TestValues.h"

#include <QtCore/QLocale>
#include <gtest/gtest.h>

namespace {

using kvtest::gmt;

class KvCDateFormatterTest : public testing::Test {
 protected:
  void SetUp() override {
    KvHelper::setCurrentDateProviderForTesting([] { return gmt(2014, 6, 15, 12); });
    KvHelper::setSystemTimeZoneForTesting(QTimeZone(7200));
  }
  void TearDown() override {
    KvHelper::setCurrentDateProviderForTesting({});
    KvHelper::setSystemTimeZoneForTesting(QTimeZone());
    QLocale::setDefault(QLocale::c());
  }

  // Reads `text` the way an input field does; an invalid date when refused.
  static QDateTime read(const KvCDateFormatter& f, const QString& text) {
    QDateTime date;
    return f.getObjectValueForStringRangeError(&date, text, nullptr, nullptr) ? date : QDateTime();
  }
};

TEST_F(KvCDateFormatterTest, LiteralCheck) {
  struct Case {
    const char* text;
    const char* format;
    bool result;
  } cases[] = {
      {"24.12.13", "dd.MM.yy", true},
      {"24 12 13", "dd.MM.yy", false},
      {"24.12 13", "dd.MM.yy", false},
      {"241213", "ddMMyy", true},
      {"", "dd.MM.yy", false},
      {"24.12.13", "", false},
      {"1/2/2014", "M/d/y", true},
      {"2014-03-05", "yyyy-MM-dd", true},
      {"2014-0305", "yyyy-MM-dd", false},
      {"a.b.", "dd.MM.yy", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KvCDateFormatter::compareStringDateStringForDateFormat(c.text, c.format), c.result)
        << c.text << " / " << c.format;
  }
}

TEST_F(KvCDateFormatterTest, CompletesAMissingYear) {
  KvCDateFormatter f;
  f.setLocale("de_DE");
  f.setDateFormat("dd.MM.yy");
  EXPECT_EQ(read(f, "24.12."), gmt(2014, 12, 24));
  EXPECT_EQ(read(f, "24.12"), gmt(2014, 12, 24));
  EXPECT_EQ(read(f, "24.12.13"), gmt(2013, 12, 24));
  EXPECT_FALSE(read(f, "24 12 13").isValid());  // read by the platform, but without the dots
  EXPECT_FALSE(read(f, "24.12 13").isValid());
  EXPECT_FALSE(read(f, "").isValid());
  EXPECT_FALSE(read(f, "abc").isValid());
  kvp::TextRange range{0, 6};
  QDateTime date;
  ASSERT_TRUE(f.getObjectValueForStringRangeError(&date, "24.12.", &range, nullptr));
  EXPECT_EQ(date, gmt(2014, 12, 24));
  EXPECT_EQ(range, (kvp::TextRange{0, 8}));
}

TEST_F(KvCDateFormatterTest, YearDigitsFollowTheFormat) {
  KvCDateFormatter f;
  f.setLocale("de_DE");
  f.setDateFormat("dd.MM.yyyy");
  EXPECT_EQ(read(f, "24.12."), gmt(2014, 12, 24));
  // Three year letters take the last three digits, whatever the platform makes of them.
  f.setDateFormat("MMdd/yyy");
  ASSERT_TRUE(f.dateFromString("1224/014").isValid());
  EXPECT_EQ(read(f, "1224/"), f.dateFromString("1224/014"));
  EXPECT_NE(read(f, "1224/"), gmt(2014, 12, 24));
  // The current year is the local one: on 31 December 23:30 GMT it is already the next year
  // two hours east.
  KvHelper::setCurrentDateProviderForTesting([] { return gmt(2014, 12, 31, 23, 30); });
  f.setDateFormat("dd.MM.yy");
  EXPECT_EQ(read(f, "3.1."), gmt(2015, 1, 3));
}

TEST_F(KvCDateFormatterTest, EnglishShortDates) {
  KvCDateFormatter f;
  f.setLocale("en_US");
  f.setDateStyle(kvp::DateFormatter::Style::Short);
  EXPECT_EQ(f.dateFormat().toStdString(), "M/d/yy");
  EXPECT_EQ(read(f, "12/24/13"), gmt(2013, 12, 24));
  EXPECT_EQ(read(f, "12/24"), gmt(2014, 12, 24));
  EXPECT_EQ(read(f, "12/24/"), gmt(2014, 12, 24));
}

// A date with an impossible month or day is refused, also when the year is completed, rather than
// rolled over into another date; the field keeps no date.
TEST_F(KvCDateFormatterTest, ImpossibleDatesAreRefused) {
  QLocale::setDefault(QLocale("en_US"));
  const KvCDateFormatter* shared = KvCDateFormatter::standardDateFormatter();
  for (const char* text : {"31/31/31", "13/1/24", "2/30/24", "2/29/23", "31/31", "2/30/", "0/5"}) {
    EXPECT_FALSE(read(*shared, text).isValid()) << text;
    EXPECT_FALSE(shared->dateFromString(text).isValid()) << text;
  }
  EXPECT_EQ(read(*shared, "2/29/24"), gmt(2024, 2, 29));
  EXPECT_EQ(read(*shared, "12/31"), gmt(2014, 12, 31));
  KvCDateFormatter f;
  f.setLocale("de_DE");
  f.setDateFormat("dd.MM.yy");
  for (const char* text : {"31.04.14", "31.04.", "31.04", "24.13", "29.02."})
    EXPECT_FALSE(read(f, text).isValid()) << text;
  EXPECT_EQ(read(f, "30.04."), gmt(2014, 4, 30));
}

TEST_F(KvCDateFormatterTest, SharedInstancesWriteGMTDays) {
  QLocale::setDefault(QLocale("de_DE"));
  const QDateTime day = gmt(2014, 3, 5);
  EXPECT_EQ(KvCDateFormatter::standardHBCIDateFormatter()->stringFromDate(day).toStdString(),
            "20140305");
  EXPECT_EQ(KvCDateFormatter::standardSEPADateFormatter()->stringFromDate(day).toStdString(),
            "2014-03-05");
  EXPECT_EQ(KvCDateFormatter::standardTodayExtensionFormatter()->stringFromDate(day).toStdString(),
            "140305");
  EXPECT_EQ(KvCDateFormatter::createStandard_US_Formatter()->stringFromDate(day).toStdString(),
            "3/5/2014");
  EXPECT_EQ(KvCDateFormatter::standardDateFormatter()->stringFromDate(day).toStdString(),
            "05.03.14");
  EXPECT_EQ(KvCDateFormatter::standardDateFormatterWithShortTime()
                ->stringFromDate(gmt(2014, 3, 5, 9, 7))
                .toStdString(),
            "05.03.14, 09:07");
  EXPECT_EQ(KvCDateFormatter::standardHBCIDateFormatter(),
            KvCDateFormatter::standardHBCIDateFormatter());
  EXPECT_NE(KvCDateFormatter::createStandard_US_Formatter(),
            KvCDateFormatter::createStandard_US_Formatter());
  QDateTime date;
  EXPECT_TRUE(KvCDateFormatter::standardHBCIDateFormatter()->getObjectValueForStringRangeError(
      &date, "20140305", nullptr, nullptr));
  EXPECT_EQ(date, day);
  // Machine-written dates are read strictly.
  for (const char* garbled : {"201403", "2014035", "2014-03-05", "20141305"}) {
    EXPECT_FALSE(KvCDateFormatter::standardHBCIDateFormatter()->getObjectValueForStringRangeError(
        &date, garbled, nullptr, nullptr))
        << garbled;
  }
  EXPECT_FALSE(KvCDateFormatter::standardSEPADateFormatter()->getObjectValueForStringRangeError(
      &date, "2014 03 05", nullptr, nullptr));
  QLocale::setDefault(QLocale("en_US"));
  EXPECT_EQ(KvCDateFormatter::standardDateFormatter()->stringFromDate(day).toStdString(), "3/5/14");
}

// Every style the program writes dates in (the shared interface formatters and every date
// style with and without a time), in each locale, reads back as the same day: a short year
// that would read as another century is written whole, and the program's typed-date reader takes
// back what the interface shows.
TEST_F(KvCDateFormatterTest, EveryDateWrittenReadsBackTheSameDay) {
  using Style = kvp::DateFormatter::Style;
  const QList<int> years{1900, 1945, 1946, 1947, 1999, 2000, 2026, 2045, 2046, 2047, 2054, 2100};
  for (const char* locale : {"C", "en_US", "de_DE", "de_CH", "fr_FR", "en_GB"}) {
    QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
    std::vector<std::pair<std::string, const KvCDateFormatter*>> formatters{
        {"standard", KvCDateFormatter::standardDateFormatter()},
        {"standard with time", KvCDateFormatter::standardDateFormatterWithShortTime()}};
    std::vector<std::unique_ptr<KvCDateFormatter>> styled;
    for (const Style date : {Style::Short, Style::Medium, Style::Long, Style::Full})
      for (const Style time : {Style::None, Style::Short}) {
        styled.push_back(std::make_unique<KvCDateFormatter>());
        styled.back()->setDateStyle(date);
        styled.back()->setTimeStyle(time);
        formatters.emplace_back(
            "style " + std::to_string(int(date)) + "/" + std::to_string(int(time)),
            styled.back().get());
      }
    for (const auto& [name, formatter] : formatters) {
      for (const int year : years) {
        for (const auto& [month, day] : {std::pair{1, 1}, std::pair{12, 31}}) {
          const QDateTime date = gmt(year, month, day, 9, 30);
          const QString text = formatter->stringFromDate(date);
          SCOPED_TRACE(std::string(locale) + " " + name + " " + text.toStdString());
          const QDateTime read = formatter->dateFromString(text);
          ASSERT_TRUE(read.isValid());
          EXPECT_EQ(read.date(), date.date());
          if (formatter == KvCDateFormatter::standardDateFormatter())
            EXPECT_EQ(KvCDateFormatter::dateFromTypedText(text).date(), date.date());
        }
      }
    }
    // The short year stays where it reads right.
    if (QByteArray(locale) == "en_US")
      EXPECT_EQ(KvCDateFormatter::standardDateFormatter()->stringFromDate(gmt(2014, 3, 5)),
                QStringLiteral("3/5/14"));
  }
}

// The typed-date reader: the ISO form in every locale; a one- or two-digit year is the locale's
// short year; a year of three or more than four digits, or a date read with a year completed on
// top of the one typed, is refused rather than read as another date.
TEST_F(KvCDateFormatterTest, TypedDatesReadTheISOFormAndShortYears) {
  struct Case {
    const char* locale;
    const char* text;
    QDate expected;  // invalid: refused
  };
  const QDate none;
  const QList<Case> cases{
      {"C", "2026-12-01", {2026, 12, 1}},
      {"en_US", "2026-12-01", {2026, 12, 1}},
      {"de_DE", "2026-12-01", {2026, 12, 1}},
      {"de_CH", "2026-12-01", {2026, 12, 1}},
      {"fr_FR", "2026-12-01", {2026, 12, 1}},
      {"en_GB", "2026-12-01", {2026, 12, 1}},
      {"fr_FR", "2026-02-30", none},
      {"en_US", "2026-13-01", none},
      {"fr_FR", "1/2/3", {2003, 2, 1}},
      {"fr_FR", "1/2/03", {2003, 2, 1}},
      {"fr_FR", "1/2/2003", {2003, 2, 1}},
      {"fr_FR", "1/2/203", none},
      {"en_US", "1/2/3", {2003, 1, 2}},
      {"en_US", "7/23/0", {2000, 7, 23}},
      {"en_US", "7.23.0", none},
      {"en_US", "7/23/026", none},
      {"en_US", "7/23/20260", none},
      {"C", "1/2/3", {2003, 1, 2}},
      {"de_DE", "1.2.3", {2003, 2, 1}},
      {"de_CH", "1.2.99", {1999, 2, 1}},
      {"de_DE", "1.2.2054", {2054, 2, 1}},
      {"de_DE", "24.12.", {2014, 12, 24}},
      {"en_US", "12/24", {2014, 12, 24}},
      {"fr_FR", "24/12", {2014, 12, 24}},
  };
  for (const Case& c : cases) {
    QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
    SCOPED_TRACE(std::string(c.locale) + " " + c.text);
    const QDateTime read = KvCDateFormatter::dateFromTypedText(QString::fromUtf8(c.text));
    EXPECT_EQ(read.isValid() ? read.date() : QDate(), c.expected);
  }
}

}  // namespace
