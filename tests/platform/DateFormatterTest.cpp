#include "DateFormatter.h"
#include "TestValues.h"

#include <gtest/gtest.h>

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
  EXPECT_FALSE(f.dateFromString("201403051").isValid());
  QDateTime date;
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
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 3, 5, 23, 30))), "20140306");
  EXPECT_EQ(f.dateFromString("20140306"), gmt(2014, 3, 5, 23));
}

TEST(DateFormatterTest, StylesFollowTheLocale) {
  DateFormatter f;
  f.setLocale("de_DE");
  f.setDateStyle(DateFormatter::Style::Short);
  EXPECT_EQ(str(f.dateFormat()), "dd.MM.yy");
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 12, 24))), "24.12.14");
  f.setLocale("en_US");
  EXPECT_EQ(str(f.dateFormat()), "M/d/yy");
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 12, 24))), "12/24/14");
  f.setTimeStyle(DateFormatter::Style::Short);
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 12, 24, 15, 5))), "12/24/14, 3:05\u202fPM");
  f.setDateFormat("M/d/y");
  EXPECT_EQ(str(f.stringFromDate(gmt(2014, 12, 24, 15, 5))), "12/24/2014");
}

TEST(DateFormatterTest, LenientParsingAndPartialRanges) {
  DateFormatter f;
  f.setLocale("de_DE");
  f.setDateFormat("dd.MM.yy");
  EXPECT_EQ(f.dateFromString("24.12.13"), gmt(2013, 12, 24));
  EXPECT_EQ(f.dateFromString("24 12 13"), gmt(2013, 12, 24));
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
  EXPECT_FALSE(f.getObjectValueForStringRangeError(&date, "24.12.13 x", nullptr, &error));
  EXPECT_FALSE(error.isNull());
}

}  // namespace
