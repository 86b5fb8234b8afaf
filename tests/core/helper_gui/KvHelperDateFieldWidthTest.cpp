/*
 * Checks the width KvHelper gives for a date text field against dates measured here in the
 * application font. The reference is the widest of twelve formatted dates, one per month; the test
 * compares it at two font sizes and then probes the width cache.
 */
#include <gtest/gtest.h>

#include <QtCore/QLocale>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <cmath>

#include "KvCDateFormatter.h"
#include "KvHelper.h"

namespace {

// Takes one date per month because month names differ in width. February gets day 28, as a 30th
// would make the QDate invalid.
double widestSampleDate(double fontSize) {
  QFont font = QGuiApplication::font();
  font.setPointSizeF(fontSize);
  const QFontMetricsF metrics(font);
  double widest = 0;
  for (int month = 1; month <= 12; ++month) {
    const QDateTime sample(QDate(2222, month, month == 2 ? 28 : 30), QTime(10, 45, 32), Qt::UTC);
    widest =
        std::max(widest, metrics.horizontalAdvance(
                             KvCDateFormatter::standardDateFormatter()->stringFromDate(sample)));
  }
  return widest;
}

TEST(KvHelperDateFieldWidth, FitsTheWidestDateWithAMarginInStepsOfTen) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  KvHelper& helper = *KvHelper::helper();
  for (double size : {11.0, 30.0}) {
    const double width = helper.dateTextFieldWidthForNormalSystemFontOfSize(size);
    const double widest = widestSampleDate(size);
    EXPECT_GT(widest, 0.0);
    EXPECT_EQ(std::fmod(width, 10.0), 0.0) << width;
    // Together with the step of ten, the two bounds leave one possible value: a widest date of
    // 123.4 allows 133.4 up to 143.4, so the width must be 140.
    EXPECT_GE(width, widest + 10.0) << size;
    EXPECT_LT(width, widest + 20.0) << size;
  }
  EXPECT_GT(helper.dateTextFieldWidthForNormalSystemFontOfSize(30.0),
            helper.dateTextFieldWidthForNormalSystemFontOfSize(11.0));
  // Cached by the size written with one decimal: 11.04 is the 11.0 entry.
  EXPECT_EQ(helper.dateTextFieldWidthForNormalSystemFontOfSize(11.04),
            helper.dateTextFieldWidthForNormalSystemFontOfSize(11.0));
}

}  // namespace
