// The overview's top-categories chart: the five largest expense sums as columns, the column of
// entries without category, the period of the analysis and the no-data text.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include "BRChartBarObject.h"
#include "BRChartBarsCtrl.h"
#include "BRChartDataSource.h"
#include "BRChartMainLayer.h"
#include "Bundle.h"
#include "KvCAnalyserEntryWrapper.h"
#include "KvCDCategory.h"
#include "KvCTemporaryAnalyserSettingsObject.h"
#include "KvChartView.h"
#include "KvColor.h"
#include "KvHelper.h"
#include "KvLabel.h"
#include "KvOverviewTopCategoriesChart.h"
#include "KvView.h"
#include "Localization.h"
#include "ManagedObjectContext.h"
#include "OrganizerTestSupport.h"
#include "UserDefaults.h"
#include "DarkThemeSwitch.h"

using namespace organizertest;

namespace {

// The widget drawn at the given pixel ratio.
QImage picture(QWidget* widget, double ratio) {
  QImage image(widget->size() * ratio, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::magenta);
  widget->render(&image);
  return image;
}

class OverviewTopCategoriesTest : public ledgertest::LedgerFixture {
 protected:
  KvCDCategory* category(const QString& name, const QColor& color) {
    auto* made = static_cast<KvCDCategory*>(
        context()->insertNewObjectForEntityForName(QStringLiteral("Category")));
    made->setName(name);
    made->setColorObject(KvColor::colorWithSystemColor(color));
    return made;
  }
  static KvCAnalyserEntryWrapper line(KvCDCategory* category, const char* amount) {
    KvCAnalyserEntryWrapper wrapper;
    wrapper.category = category;
    wrapper.amount = dec(amount);
    return wrapper;
  }
};

TEST_F(OverviewTopCategoriesTest, FiveLargestExpensesBecomeColumnsLargestFirst) {
  KvOverviewTopCategoriesChart chart;
  QList<KvCAnalyserEntryWrapper> lines;
  const char* amounts[] = {"-10", "-700", "-30", "-1000.5", "-20", "-600", "-5"};
  QList<KvCDCategory*> categories;
  for (int i = 0; i < 7; ++i) {
    categories << category(QStringLiteral("C%1").arg(i), QColor(10 * i, 0, 0));
    lines << line(categories.last(), amounts[i]);
  }
  // Two lines of one category add up; one without category joins as its own column.
  lines << line(categories[2], "-600") << line(nullptr, "-1234.56");
  const auto sums = KvOverviewTopCategoriesChart::expenensesCatsForTransactions(lines);
  EXPECT_EQ(sums.size(), 8U);
  const std::shared_ptr<BRChartDataSource> source = chart.chartDataSourceForTransactions(lines);
  ASSERT_TRUE(source);
  ASSERT_EQ(source->columns(), 5U);
  ASSERT_EQ(source->rows(), 1U);
  const QStringList labels{kvp::tr("_NO_CATEGORY"), "C3", "C1", "C2", "C5"};
  const double values[] = {1234.56, 1000.5, 700, 630, 600};
  for (uint64_t i = 0; i < 5; ++i) {
    EXPECT_EQ(source->columnLabelAtIndex(i).value_or(QString()), labels[int(i)]) << i;
    // Floating-point cells (data type 0) keep single precision.
    EXPECT_NEAR(source->doubleValueAtRowColumn(0, i), values[i], 1e-3) << i;
  }
  EXPECT_EQ(source->colorForColumn(0), KvColor::grayColor().systemColor());
  EXPECT_EQ(source->colorForColumn(1), QColor(30, 0, 0));
  // Three categories: three columns.
  EXPECT_EQ(chart.chartDataSourceForTransactions(lines.mid(0, 3))->columns(), 3U);
  EXPECT_FALSE(chart.chartDataSourceForTransactions({}));
}

TEST_F(OverviewTopCategoriesTest, PeriodIsTheNinetyDaysBeforeTodayAndToday) {
  KvHelper::setCurrentDateProviderForTesting(
      [] { return QDateTime(QDate(2026, 3, 31), QTime(0, 0, 30), Qt::UTC); });
  KvOverviewTopCategoriesChart chart;
  const auto settings = chart.settingsObject();
  EXPECT_EQ(settings->start_date().date(), QDate(2025, 12, 31));
  EXPECT_EQ(settings->start_date().time(), QTime(0, 0, 0));
  EXPECT_EQ(settings->end_date().date(), QDate(2026, 3, 31));
  EXPECT_EQ(settings->end_date().time(), QTime(23, 59, 59));
  EXPECT_EQ(settings->currency(), QStringLiteral("USD"));  // no database: USD
  EXPECT_EQ(chart.settingsObject(), settings);             // kept
  KvHelper::setCurrentDateProviderForTesting({});
}

TEST_F(OverviewTopCategoriesTest, NoExpensesShowTheCentredText) {
  KvOverviewTopCategoriesChart chart;
  static_cast<KvView*>(chart.view())->setFrame(QRectF(0, 0, 400, 300));
  chart.setOpenDatabaseManager(db.get());
  chart.updateContent();
  EXPECT_EQ(chart.chartView(), nullptr);
  ASSERT_NE(chart.noDataLabel(), nullptr);
  EXPECT_EQ(chart.noDataLabel()->frame(), QRectF(0, 0, 400, 300));
  // The next frame change insets it by 10.
  static_cast<KvView*>(chart.view())->setFrame(QRectF(0, 0, 420, 300));
  EXPECT_EQ(chart.noDataLabel()->frame(), QRectF(10, 10, 400, 280));
}

// The chart's area is the category colour lightened towards the theme's background: white in the
// standard theme as before, dark in a dark one, where the grey axis labels and subtitle stay
// readable and the title and no-data texts take the theme's text colour.
TEST_F(OverviewTopCategoriesTest, AreaAndTextsFollowTheTheme) {
  kvtest::DarkThemeSwitch themes;
  KvCDCategory* food = category(QStringLiteral("Food"), QColor(200, 0, 0));
  for (const bool dark : {false, true}) {
    themes.use(dark);
    const KvColor organizer =
        KvColor::colorWithName(QStringLiteral("kavaroCategoryOrganizerColor"));
    const QColor standardArea =
        organizer.avgColorWithColorOtherColorFactor(KvColor::whiteColor(), 0.65).systemColor();
    for (const double ratio : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << (dark ? "dark" : "standard") << " theme, ratio " << ratio);
      KvOverviewTopCategoriesChart chart;
      chart.view()->resize(300, 300);
      const QColor area = picture(chart.view(), ratio).pixelColor(int(4 * ratio), int(4 * ratio));
      if (dark) {
        EXPECT_LT(qGray(area.rgb()), 80) << "a dark area under a dark theme";
      } else {
        EXPECT_EQ(area.rgb(), standardArea.rgb()) << "the standard theme's area is unchanged";
      }
      const auto source = chart.chartDataSourceForTransactions({line(food, "-12")});
      ASSERT_TRUE(source);
      EXPECT_EQ(source->chartTitleColor(), KvColor::kavaroMainFontColor().systemColor());
      EXPECT_GT(std::abs(qGray(source->chartSubtitleColor().rgb()) - qGray(area.rgb())), 60)
          << "the grey subtitle and axis labels stand out from the area";
    }
  }
}

// A lone bar stands on the value axis's base at 0, so that its height tells its amount, under
// both themes at ratio 1 and 2 (the pictures go to KV_GALLERY_DIR when set, for a reviewer).
TEST_F(OverviewTopCategoriesTest, ALoneBarStandsOnZero) {
  kvtest::DarkThemeSwitch themes;
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  KvCDCategory* food = category(QStringLiteral("Food"), QColor(200, 0, 0));
  for (const bool dark : {false, true}) {
    themes.use(dark);
    KvOverviewTopCategoriesChart chart;
    QWidget* area = chart.view();
    area->resize(320, 300);
    auto* view = new KvChartView(area);  // owned by the area
    view->setGeometry(10, 10, 300, 280);
    view->setChartType(3);
    view->setDataSource(chart.chartDataSourceForTransactions({line(food, "-950")}));
    view->setClockTime(0.0);
    area->show();
    QApplication::processEvents();
    auto* bars = dynamic_cast<BRChartBarsCtrl*>(view->layer()->chartCtrl());
    ASSERT_NE(bars, nullptr);
    EXPECT_EQ(bars->minValue(), 0);
    const QRectF plot = bars->plotArea();
    ASSERT_EQ(bars->barObjects().size(), 1U);
    const QRectF bar = bars->barObjects()[0][0]->frame();
    EXPECT_NEAR(bar.y(), plot.y(), 0.5);
    for (const double ratio : {1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << (dark ? "dark" : "standard") << " theme, ratio " << ratio);
      const QImage image = picture(area, ratio);
      EXPECT_TRUE(
          image.save(QStringLiteral("%1/overview_top_categories_lone_bar_%2_%3x.png")
                         .arg(out, dark ? QStringLiteral("dark") : QStringLiteral("standard"))
                         .arg(int(ratio))));
      // Four fifths up the plot the bar still shows: the layer counts y up from the view's
      // bottom, the picture down from the area's top.
      const double x = 10 + bar.center().x();
      const double y = 10 + 280 - (plot.y() + 0.8 * plot.height());
      const QColor seen = image.pixelColor(int(x * ratio), int(y * ratio));
      EXPECT_GT(seen.red(), seen.green() + 60) << seen.name().toStdString();
    }
  }
}

}  // namespace
