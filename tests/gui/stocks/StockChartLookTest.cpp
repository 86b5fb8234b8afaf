// The depot's price charts as the chart library draws them: a line begins at the stock's first
// known price (a day without one is a gap, never a fall to 0), the plot stands on the theme's
// background in the day and the night theme, and the shown period control covers neither the
// chart nor its legend at any pane size. The ctest run repeats this at device pixel ratio 2.
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

#include "BRChartAxisCtrl.h"
#include "BRChartDataSource.h"
#include "BRChartLineCtrl.h"
#include "BRChartMainLayer.h"
#include "BRChartStockChartFactory.h"
#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvChartView.h"
#include "KvColor.h"
#include "KvFunctionBarButton.h"
#include "KvStockGeneralListGuiCtrl.h"
#include "KvStockChartGuiCtrl.h"
#include "KvTimeGuiCtrl.h"
#include "SVGData.h"
#include "StockPaneTestSupport.h"

namespace {

using stocktest::day;

class StockChartLook : public stockpanetest::StockPaneFixture {
 protected:
  std::shared_ptr<KvCStockChartFactory> drawnChartFactory() override {
    return std::make_shared<BRChartStockChartFactory>();
  }
  void SetUp() override {
    stockpanetest::StockPaneFixture::SetUp();
    stocks->setCachedChartTimePeriod(3);
    stocks->setCachedChartIntervallStartDate(day(2026, 2, 1, 0));
    stocks->setCachedChartIntervallEndDate(day(2026, 3, 14, 23));
    depot = folder(nullptr);
    depot->setName(QStringLiteral("Depot"));
    // Prices from the first day of the period, and prices only from its eleventh day.
    early = priced(QStringLiteral("Early"), 0, 40);
    late = priced(QStringLiteral("Late"), 10, 70);
  }
  void TearDown() override {
    stockpanetest::StockPaneFixture::TearDown();
    kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
    kvp::Bundle::setResourcesFolderForTesting(QString());
    KvColor::reloadKavaroColors();
  }
  KvCDStock* priced(const QString& name, int firstDay, double base) {
    KvCDStock* s = bareStock(depot, name);
    for (int d = firstDay; d < 42; ++d)
      entry(s, day(2026, 2, 1).addDays(d),
            QString::number(base + (d % 5), 'f', 2).toLatin1().constData());
    stocks->setNewestStockEntryAsLatestStockRateIfInManualModeForStock(s);
    return s;
  }
  void useTheme(const QString& theme) {
    if (theme == QStringLiteral("NightTheme")) {
      const QString real = kvp::Bundle::resourcesFolder();
      ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                           night.path()));
      for (const char* sub : {"/svg", "/images", "/localization", "/model"})
        QFile::link(real + QLatin1String(sub), night.path() + QLatin1String(sub));
      kvp::Bundle::setResourcesFolderForTesting(night.path());
    }
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
  }

  KvCDStockList* depot = nullptr;
  KvCDStock* early = nullptr;
  KvCDStock* late = nullptr;
  QTemporaryDir night;
};

BRChartLineCtrl* lines(const KvChartView* view) {
  return view ? dynamic_cast<BRChartLineCtrl*>(view->layer()->chartCtrl()) : nullptr;
}

// Where each row's line starts and how low it goes, in a 100 units high plot (0 at its bottom),
// next to where the row's lowest and first prices lie.
void expectLinesStartAtTheirFirstPrice(KvChartView* view, const QList<double>& firstPrices,
                                       const QList<double>& lowestPrices) {
  BRChartLineCtrl* ctrl = lines(view);
  ASSERT_TRUE(ctrl);
  const std::shared_ptr<BRChartDataSource> source = view->dataSource();
  ASSERT_TRUE(source);
  source->updateAutomaticMinMaxValues();
  const double m = source->minValueToDisplay(), M = source->maxValueToDisplay();
  const auto height = [&](double value) { return (value - m) / (M - m) * 100; };
  for (qsizetype row = 0; row < firstPrices.size(); ++row) {
    SCOPED_TRACE(row);
    const std::optional<QPainterPath> path =
        ctrl->createLineForRowInRect(uint64_t(row), QRectF(0, 0, 400, 100));
    ASSERT_TRUE(path && path->elementCount() > 1);
    EXPECT_NEAR(path->elementAt(0).y, height(firstPrices[row]), 0.01);
    double lowest = 1e9;
    for (int i = 0; i < path->elementCount(); ++i) lowest = std::min(lowest, path->elementAt(i).y);
    EXPECT_NEAR(lowest, height(lowestPrices[row]), 0.01) << "no point below the lowest price";
  }
}

TEST_F(StockChartLook, LinesBeginAtTheFirstKnownPrice) {
  // The folder chart: "Early" has no price before the period, "Late" none for its first ten days.
  select(depot);
  expectLinesStartAtTheirFirstPrice(pane->multiSelectionChartView(), {40, 70}, {40, 70});
  const std::shared_ptr<BRChartDataSource> both = pane->multiSelectionChartView()->dataSource();
  for (uint64_t column = 0; column <= 10; ++column)
    EXPECT_TRUE(both->isValueMissingAtRowColumn(1, column)) << column;
  EXPECT_FALSE(both->isValueMissingAtRowColumn(1, 11));
  // The single-stock chart of the stock whose prices start late.
  select(late);
  auto* section = dynamic_cast<KvStockChartGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  ASSERT_TRUE(section);
  expectLinesStartAtTheirFirstPrice(section->stockChartView(), {70}, {70});
}

// The colour most of a drawn chart shows: its plot and the ground around it.
QColor groundOf(QWidget& view, double ratio) {
  QImage image((QSizeF(view.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(Qt::magenta);
  view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  QRgb most = 0;
  int seen = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > seen) most = it.key(), seen = it.value();
  return QColor::fromRgb(most);
}

TEST_F(StockChartLook, ThePlotStandsOnTheThemesBackground) {
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    SCOPED_TRACE(theme.toStdString());
    useTheme(theme);
    const QColor ground = KvColor::kavaroBackgroundColor().systemColor();
    auto expectGround = [&](KvChartView* view) {
      ASSERT_TRUE(view);
      for (double ratio : {1.0, 2.0}) {
        const QColor seen = groundOf(*view, ratio);
        EXPECT_LE(std::abs(seen.red() - ground.red()) + std::abs(seen.green() - ground.green()) +
                      std::abs(seen.blue() - ground.blue()),
                  6)
            << "ratio " << ratio << ": " << seen.name().toStdString() << " on "
            << ground.name().toStdString();
      }
    };
    select(depot);
    expectGround(pane->multiSelectionChartView());
    select(early);
    auto* section = dynamic_cast<KvStockChartGuiCtrl*>(pane->currentStockSectionGuiCtrl());
    ASSERT_TRUE(section);
    expectGround(section->stockChartView());
    select(depot);  // the next theme builds the charts again
  }
}

// A theme change while a chart is shown reaches the chart at once, not only when the pane is
// built again.
TEST_F(StockChartLook, AShownChartFollowsAThemeChange) {
  useTheme(QStringLiteral("VerdaniTheme"));
  auto expectGround = [](KvChartView* view) {
    ASSERT_TRUE(view);
    const QColor ground = KvColor::kavaroBackgroundColor().systemColor();
    for (double ratio : {1.0, 2.0}) {
      const QColor seen = groundOf(*view, ratio);
      EXPECT_LE(std::abs(seen.red() - ground.red()) + std::abs(seen.green() - ground.green()) +
                    std::abs(seen.blue() - ground.blue()),
                6)
          << "ratio " << ratio << ": " << seen.name().toStdString() << " on "
          << ground.name().toStdString();
    }
  };
  select(depot);
  KvChartView* folderChart = pane->multiSelectionChartView();
  useTheme(QStringLiteral("NightTheme"));
  ASSERT_LT(KvColor::kavaroBackgroundColor().systemColor().lightness(), 128);
  QCoreApplication::processEvents();
  ASSERT_EQ(pane->multiSelectionChartView(), folderChart) << "the same chart, not a new one";
  expectGround(folderChart);
  select(early);
  auto* section = dynamic_cast<KvStockChartGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  ASSERT_TRUE(section);
  kvp::Bundle::setResourcesFolderForTesting(QString());  // the day theme's own folder
  useTheme(QStringLiteral("VerdaniTheme"));
  ASSERT_GT(KvColor::kavaroBackgroundColor().systemColor().lightness(), 128);
  QCoreApplication::processEvents();
  ASSERT_EQ(pane->currentStockSectionGuiCtrl(), section);
  expectGround(section->stockChartView());
}

// The bar icons take the text colour: a theme change recolours the shown ones, or the day
// theme's dark icons stay on the night theme's dark bar (and the other way round).
TEST_F(StockChartLook, TheBarIconsFollowAThemeChange) {
  auto expectIcons = [](const QList<KvFunctionBarButton*>& icons, const char* where) {
    const QColor ink = KvColor::kavaroMainFontColor().systemColor();
    for (qsizetype i = 0; i < icons.size(); ++i) {
      SCOPED_TRACE(std::string(where) + " icon " + std::to_string(i));
      ASSERT_TRUE(icons[i] && icons[i]->svgData());
      EXPECT_EQ(icons[i]->svgData()->mainColor(), ink);
    }
  };
  useTheme(QStringLiteral("VerdaniTheme"));
  const QColor day = KvColor::kavaroMainFontColor().systemColor();
  select(depot);
  useTheme(QStringLiteral("NightTheme"));
  ASSERT_NE(KvColor::kavaroMainFontColor().systemColor(), day);
  QCoreApplication::processEvents();
  expectIcons({pane->toggleTimeCtrlButton(), pane->settingsButton()}, "folder");

  select(early);
  auto* chart = dynamic_cast<KvStockChartGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  ASSERT_TRUE(chart);
  kvp::Bundle::setResourcesFolderForTesting(QString());  // the day theme's own folder
  useTheme(QStringLiteral("VerdaniTheme"));
  QCoreApplication::processEvents();
  ASSERT_EQ(pane->currentStockSectionGuiCtrl(), chart);
  expectIcons({chart->toggleTimeCtrlButton(), chart->syncButton(), chart->settingsButton()},
              "chart");

  pane->switchToTransactionView();
  auto* list = dynamic_cast<KvStockGeneralListGuiCtrl*>(pane->currentStockSectionGuiCtrl());
  ASSERT_TRUE(list);
  useTheme(QStringLiteral("NightTheme"));
  QCoreApplication::processEvents();
  ASSERT_EQ(pane->currentStockSectionGuiCtrl(), list);
  expectIcons({list->syncButton(), list->addStockItemButton(), list->deleteStockItemButton(),
               list->settingsButton()},
              "list");
}

// The chart's frame and the period control's in the pane's content view.
QRectF frameIn(const QWidget& widget, const QWidget& content) {
  return QRectF(widget.mapTo(&content, QPoint(0, 0)), QSizeF(widget.size()));
}

TEST_F(StockChartLook, ThePeriodControlCoversNeitherChartNorLegend) {
  const QSizeF sizes[] = {{900, 640}, {640, 480}, {420, 360}};
  for (const QSizeF& size : sizes) {
    SCOPED_TRACE(size.width());
    resize(size.width(), size.height());
    select(depot);
    QWidget* content = pane->paneContentView();
    KvChartView* chart = pane->multiSelectionChartView();
    ASSERT_TRUE(chart && pane->timeGuiCtrl());
    pane->toggleTimeCtrl();
    ASSERT_TRUE(pane->timeGuiCtrl()->isShowing());
    QCoreApplication::processEvents();
    const QRectF period = frameIn(*pane->timeGuiCtrl(), *content);
    const QRectF drawn = frameIn(*chart, *content);
    EXPECT_FALSE(period.intersects(drawn)) << "folder chart";
    EXPECT_GT(drawn.height(), 0);
    EXPECT_LE(period.bottom(), size.height()) << "inside the pane";
    pane->toggleTimeCtrl();
    QCoreApplication::processEvents();
    // Closed, the chart takes the room again.
    EXPECT_GT(frameIn(*chart, *content).height(), drawn.height());

    select(early);
    auto* section = dynamic_cast<KvStockChartGuiCtrl*>(pane->currentStockSectionGuiCtrl());
    ASSERT_TRUE(section);
    section->toggleTimeCtrl();
    ASSERT_TRUE(section->timeGuiCtrl() && section->timeGuiCtrl()->isShowing());
    QCoreApplication::processEvents();
    EXPECT_FALSE(frameIn(*section->timeGuiCtrl(), *content)
                     .intersects(frameIn(*section->stockChartView(), *content)))
        << "stock chart";
    section->toggleTimeCtrl();
  }
}

}  // namespace
