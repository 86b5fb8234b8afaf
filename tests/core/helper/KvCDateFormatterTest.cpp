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

}  // namespace
