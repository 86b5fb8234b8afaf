// The chart pane: which bar buttons show, what each manager callback refreshes, the popovers'
// toggles and the bar's hiding, the period control's place, and printing one upright page
// (checked with poppler's tools).
#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>

#include "AnalysesGuiTestSupport.h"
#include "BRChartDataSource.h"
#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAnalyserObjectAccountsGuiCtrl.h"
#include "KvAnalyserObjectTagsGuiCtrl.h"
#include "KvCDChart.h"
#include "KvChartContentGuiCtrl.h"
#include "KvChartSettingsGuiCtrl.h"
#include "KvChartView.h"
#include "KvChartViewSettingsGuiCtrl.h"
#include "KvColor.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvPrintController.h"
#include "KvTimeGuiCtrl.h"
#include "PrintTestSupport.h"
#include "UserDefaults.h"

namespace {

class ChartPaneTest : public analysesgui::SectionFixture {
 protected:
  void SetUp() override {
    SectionFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    container = std::make_unique<QWidget>(window.get());
    container->setGeometry(0, 0, 500, 400);
    container->show();
    pane = std::make_unique<KvChartContentGuiCtrl>();
    pane->loadGui();
    pane->setChartMgr(charts);
    subject = chart(QStringLiteral("Spending"));
    pane->setChart(subject);
    pane->addToContainerView(container.get());
  }
  void TearDown() override {
    if (pane) pane->setChartMgr(nullptr);
    pane.reset();
    container.reset();
    SectionFixture::TearDown();
  }
  // Which of the seven buttons show, in bar order: period, view, settings, accounts, contacts,
  // categories, tags.
  QString shownButtons() const {
    QString out;
    for (KvFunctionBarButton* button :
         {pane->timeSettingsBtn(), pane->chartViewSettingsBtn(), pane->chartSettingsBtn(),
          pane->accountSettingsBtn(), pane->contactSettingsBtn(), pane->categoriesSettingsBtn(),
          pane->tagsSettingsBtn()})
      out += button->isHidden() ? QLatin1Char('-') : QLatin1Char('x');
    return out;
  }

  std::unique_ptr<QWidget> container;
  std::unique_ptr<KvChartContentGuiCtrl> pane;
  KvCDChart* subject = nullptr;
};

TEST_F(ChartPaneTest, ChartTypesTranslateByTheTable) {
  const std::pair<qint64, int32_t> rows[] = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}, {-1, 0}};
  for (const auto& [stored, view] : rows)
    EXPECT_EQ(KvChartContentGuiCtrl::chartViewTypeOfChartType(stored), view) << stored;
}

TEST_F(ChartPaneTest, ButtonsFollowDataSourceAndTypeWithoutReloading) {
  KvFunctionBar* bar = pane->functionBar();
  for (qint64 source = 0; source <= 6; ++source) {
    for (qint64 type : {0, 1, 2, 3, 7}) {
      subject->setChart_data_source_type(source);
      subject->setChart_type(type);
      pane->updateChartKeyPath(subject, QString());
      const QString filters = source == 0 ? QStringLiteral("---") : QStringLiteral("xxx");
      const QString expected =
          QStringLiteral("x") + (type == 3 ? "-" : "x") + QStringLiteral("xx") + filters;
      EXPECT_EQ(shownButtons(), expected) << "source " << source << " type " << type;
      EXPECT_EQ(pane->chartView()->chartType(),
                KvChartContentGuiCtrl::chartViewTypeOfChartType(type));
    }
  }
  EXPECT_EQ(pane->functionBar(), bar);  // never rebuilt
  // Through the manager: income brings the filter buttons back.
  subject->setChart_type(2);
  subject->setChart_data_source_type(0);
  pane->updateChartKeyPath(subject, QString());
  ASSERT_TRUE(charts->changeChartDatasourceTypeForChart(1, subject));
  EXPECT_EQ(shownButtons(), QStringLiteral("xxxxxxx"));
}

TEST_F(ChartPaneTest, EachKeyPathRefreshesOnlyWhatItTouches) {
  ASSERT_TRUE(charts->changeChartDatasourceTypeForChart(2, subject));
  ASSERT_EQ(subject->chart_type(), 0);
  ASSERT_TRUE(charts->changeChartTypeForChart(1, subject));
  EXPECT_EQ(pane->chartView()->chartType(), 2);
  EXPECT_TRUE(pane->chartView()->smoothLines());
  // Stored behind the pane's back: a chart type notice redraws the chart, the bar stays.
  subject->setChart_data_source_type(0);
  subject->setChart_type(0);
  pane->updateChartKeyPath(subject, QStringLiteral("chart_type"));
  EXPECT_EQ(pane->chartView()->chartType(), 1);
  EXPECT_EQ(shownButtons(), QStringLiteral("xxxxxxx"));
  // Another key path does nothing; a data-source notice refreshes the bar only.
  subject->setChart_type(2);
  pane->updateChartKeyPath(subject, QStringLiteral("name"));
  EXPECT_EQ(pane->chartView()->chartType(), 1);
  pane->updateChartKeyPath(subject, QStringLiteral("chart_data_source_type"));
  EXPECT_EQ(shownButtons(), QStringLiteral("xxxx---"));
  EXPECT_EQ(pane->chartView()->chartType(), 1);
  // No key path: bar, chart and the period control.
  pane->showTimeSettings(pane->timeSettingsBtn());
  ASSERT_TRUE(pane->timeGuiCtrl());
  subject->setChart_data_source_type(1);
  subject->setTime_period_modus(5);
  pane->updateChartKeyPath(subject, QString());
  EXPECT_EQ(pane->chartView()->chartType(), 3);
  EXPECT_EQ(shownButtons(), QStringLiteral("xxxxxxx"));
  EXPECT_EQ(pane->timeGuiCtrl()->interval_modus(), 5);
  // Another chart's notices are not this pane's.
  KvCDChart* other = chart(QStringLiteral("Other"));
  subject->setChart_type(0);
  pane->updateChartKeyPath(other, QString());
  EXPECT_EQ(pane->chartView()->chartType(), 3);
}

TEST_F(ChartPaneTest, TheChartShowsTheManagersDataSourceForTheStoredSettings) {
  KvCDAccount* account = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"), "100");
  entry(account, ledgertest::day(2026, 6, 1, 10), "-25.50");
  entry(account, ledgertest::day(2026, 6, 3, 10), "40");
  ASSERT_EQ(subject->chart_data_source_type(), 0);  // the account balance
  pane->dataSourceChangedForChart(subject);
  const std::shared_ptr<BRChartDataSource> shown = pane->chartView()->dataSource();
  ASSERT_TRUE(shown);
  KvCChartDataMatrixInterface* matrix = charts->chartDataSourceForChart(subject);
  ASSERT_TRUE(matrix);
  ASSERT_EQ(qint64(shown->rows()), matrix->rows());
  ASSERT_EQ(qint64(shown->columns()), matrix->columns());
  for (qint64 row = 0; row < matrix->rows(); ++row)
    for (qint64 column = 0; column < matrix->columns(); ++column)
      EXPECT_FLOAT_EQ(shown->floatValueAtRowColumn(uint64_t(row), uint64_t(column)),
                      matrix->floatValueAtRowColumn(row, column));
  // Without a manager the chart shows nothing.
  pane->setChartMgr(nullptr);
  EXPECT_FALSE(pane->chartView()->dataSource());
  EXPECT_FALSE(pane->isPrintAvailable());
}

TEST_F(ChartPaneTest, PopoversToggleAndTheBarStaysUntilTheLastOneCloses) {
  KvFunctionBar* bar = pane->functionBar();
  ASSERT_TRUE(bar->autoHideBar());
  // No sender: only the chart settings open, at their button.
  pane->showChartViewSettings(nullptr);
  pane->showChartAccountSettings(nullptr);
  EXPECT_FALSE(pane->chartViewSettingsCtrl() && pane->chartViewSettingsCtrl()->isShowing());
  EXPECT_FALSE(pane->accountSettingsCtrl() && pane->accountSettingsCtrl()->isShowing());
  pane->showChartSettings(nullptr);
  ASSERT_TRUE(pane->chartSettingsCtrl()->isShowing());
  EXPECT_FALSE(bar->autoHideBar());
  // The same chart closes it; showing another chart, the button reopens it for this one.
  pane->showChartSettings(pane->chartSettingsBtn());
  EXPECT_FALSE(pane->chartSettingsCtrl()->isShowing());
  EXPECT_TRUE(bar->autoHideBar());
  KvCDChart* other = chart(QStringLiteral("Other"));
  pane->chartSettingsCtrl()->showSettingsForViewForChartWithChartsManager(pane->chartSettingsBtn(),
                                                                          other, charts);
  pane->showChartSettings(pane->chartSettingsBtn());
  ASSERT_TRUE(pane->chartSettingsCtrl()->isShowing());
  EXPECT_EQ(pane->chartSettingsCtrl()->currentChart(), subject);
  pane->chartSettingsCtrl()->closeSettings();
  // Two filter popovers: the bar hides again only after the second closes.
  pane->showChartAccountSettings(pane->accountSettingsBtn());
  ASSERT_TRUE(pane->accountSettingsCtrl()->isShowing());
  ASSERT_TRUE(charts->changeChartDatasourceTypeForChart(1, subject));
  // A second popover may close the first (one popup at a time): either way the bar stays.
  pane->showChartTagsSettings(pane->tagsSettingsBtn());
  const bool bothOpen =
      pane->accountSettingsCtrl()->isShowing() && pane->tagsSettingsCtrl()->isShowing();
  EXPECT_FALSE(bar->autoHideBar());
  if (bothOpen) {
    pane->accountSettingsCtrl()->closeSettings();
    EXPECT_FALSE(bar->autoHideBar());
  }
  pane->showChartTagsSettings(pane->tagsSettingsBtn());
  if (pane->accountSettingsCtrl()->isShowing()) pane->accountSettingsCtrl()->closeSettings();
  EXPECT_FALSE(pane->tagsSettingsCtrl()->isShowing());
  EXPECT_TRUE(bar->autoHideBar());
  // The view settings toggle too, and do not keep the bar (not one of the five).
  pane->showChartViewSettings(pane->chartViewSettingsBtn());
  ASSERT_TRUE(pane->chartViewSettingsCtrl()->isShowing());
  pane->showChartViewSettings(pane->chartViewSettingsBtn());
  EXPECT_FALSE(pane->chartViewSettingsCtrl()->isShowing());
}

TEST_F(ChartPaneTest, ThePeriodControlSitsCentredOnTheBar) {
  for (const QSize size : {QSize(1024, 700), QSize(400, 300)}) {
    container->resize(size);
    pane->contentView()->setFrame(QRectF(QPointF(), QSizeF(size)));
    if (!pane->timeGuiCtrl() || !pane->timeGuiCtrl()->isShowing())
      pane->showTimeSettings(pane->timeSettingsBtn());
    ASSERT_TRUE(pane->timeGuiCtrl()->isShowing());
    const QRect control = pane->timeGuiCtrl()->geometry();
    EXPECT_EQ(control,
              QRect(int(std::round((size.width() - 400) * 0.5)), size.height() - 44 - 44, 400, 44))
        << size.width();
    EXPECT_EQ(pane->functionBar()->geometry(), QRect(0, size.height() - 44, size.width(), 44));
    // The chart ends above the shown control, which would otherwise cover its bars, column
    // labels and legend.
    EXPECT_EQ(pane->chartView()->geometry(),
              QRect(20, 20, size.width() - 40, control.top() - 4 - 20));
    EXPECT_FALSE(pane->chartView()->geometry().intersects(control));
  }
  pane->showTimeSettings(pane->timeSettingsBtn());
  EXPECT_FALSE(pane->timeGuiCtrl()->isShowing());
  // Closed, the chart takes the pane again down to the function bar, which never covers its
  // legend.
  const QSize size = pane->contentView()->size();
  EXPECT_EQ(pane->chartView()->geometry(),
            QRect(20, 20, size.width() - 40, size.height() - 44 - 4 - 20));
  EXPECT_FALSE(pane->chartView()->geometry().intersects(pane->functionBar()->geometry()));
}

// The colour most of a drawn view shows: the chart's plot and the ground around it.
QColor mostShownColor(QWidget& view) {
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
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

int colorDistance(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
         std::abs(a.blue() - b.blue());
}

// A theme change while the chart shows reaches its ground, its plot and its texts at once, not
// only when the pane is built again.
TEST_F(ChartPaneTest, AShownChartFollowsAThemeChange) {
  KvCDAccount* account = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"), "100");
  entry(account, ledgertest::day(2026, 6, 1, 10), "-25.50");
  pane->dataSourceChangedForChart(subject);
  ASSERT_TRUE(pane->chartView()->dataSource());
  QTemporaryDir night;
  ASSERT_TRUE(night.isValid());
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(
      gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"), night.path()));
  for (const char* sub : {"/svg", "/images", "/localization", "/model"})
    QFile::link(real + QLatin1String(sub), night.path() + QLatin1String(sub));
  struct Restore {
    ~Restore() {
      kvp::Bundle::setResourcesFolderForTesting(QString());
      kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
      KvColor::reloadKavaroColors();
    }
  } restore;
  const std::shared_ptr<BRChartDataSource> before = pane->chartView()->dataSource();
  const QColor dayGround = KvColor::kavaroBackgroundColor().systemColor();
  ASSERT_LE(colorDistance(mostShownColor(*pane->contentView()), dayGround), 6);

  kvp::Bundle::setResourcesFolderForTesting(night.path());
  kvp::UserDefaults::standardUserDefaults().setObjectForKey(QStringLiteral("NightTheme"),
                                                            QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
  const QColor nightGround = KvColor::kavaroBackgroundColor().systemColor();
  ASSERT_GT(colorDistance(nightGround, dayGround), 100);
  QCoreApplication::processEvents();
  const QColor seen = mostShownColor(*pane->contentView());
  EXPECT_LE(colorDistance(seen, nightGround), 6)
      << seen.name().toStdString() << " on " << nightGround.name().toStdString();
  const std::shared_ptr<BRChartDataSource> shown = pane->chartView()->dataSource();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->chartBackgroundCGColor(), nightGround);
  EXPECT_EQ(shown->chartTitleColor(), KvColor::kavaroMainFontColor().systemColor());
  EXPECT_EQ(shown->gridCGColor(),
            KvColor::kavaroMainFontColor().colorWithNewAlpha(0.75).systemColor());
}

// One tall dark bar at the left of a bars chart, printed: one page of the paper, the bar's dark
// pixels at the bottom left of the page and none at the top right.
TEST_F(ChartPaneTest, PrintsOneUprightPageThatFillsThePaper) {
  auto source = std::make_shared<BRChartDataSource>(1, 4, 0);
  source->setFloatValueForRowColumn(1000, 0, 0);
  for (uint64_t column = 1; column < 4; ++column) source->setFloatValueForRowColumn(0, 0, column);
  source->setColorCGForRow(QColor(Qt::black), 0);
  source->setChartBackgroundCGColor(QColor(Qt::white));
  source->setUseAutoMinMaxValues(true);
  pane->chartView()->setChartType(3);
  pane->chartView()->setDataSource(source);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = QDir(dir.path()).filePath(QStringLiteral("chart.pdf"));
  KvPrintController controller;
  controller.setErrorPresenter([](const KvErrorPtr&) { ADD_FAILURE() << "print failed"; });
  controller.setPrintsToPDFFileForTesting(path, QPageSize(QPageSize::A4));
  ASSERT_TRUE(pane->isPrintAvailable());
  pane->print(nullptr);
  ASSERT_TRUE(controller.isPrinting());
  // A second request while the job runs does nothing.
  const std::shared_ptr<KvPrintControllerProtocol> first = controller.printingObj();
  pane->print(nullptr);
  EXPECT_EQ(controller.printingObj(), first);
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller.isPrinting(); }));
  EXPECT_EQ(controller.printState(), 1);
  EXPECT_FALSE(pane->printChartView());  // gone with the job

  const QJsonObject pdf = printtest::readPdf(path);
  ASSERT_EQ(pdf["pages"].toInt(), 1);
  const QJsonArray size = pdf["sizes"].toArray()[0].toArray();
  EXPECT_NEAR(size[0].toDouble(), 595.0, 1.0);
  EXPECT_NEAR(size[1].toDouble(), 842.0, 1.0);
  QProcess render;
  const QString prefix = QDir(dir.path()).filePath(QStringLiteral("page"));
  render.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), path, prefix});
  ASSERT_TRUE(render.waitForFinished(60000));
  QImage page(prefix + QStringLiteral(".png"));
  ASSERT_FALSE(page.isNull());
  const int W = page.width(), H = page.height();
  auto darkIn = [&](QRect area) {
    int count = 0;
    area &= page.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x) count += printtest::isDark(page, x, y, 80);
    return count;
  };
  // The bar stands on the bottom of the plot at the left, reaching up most of the page.
  EXPECT_GT(darkIn(QRect(0, H * 3 / 4, W / 3, H / 4 - 30)), 500);
  EXPECT_GT(darkIn(QRect(0, H / 4, W / 3, H / 4)), 500);
  EXPECT_EQ(darkIn(QRect(W * 2 / 3, 30, W / 3 - 30, H / 2)), 0);
}

// A pie chart printed: the page carries the title, the legend with each row's amount and the
// pie between them, filling the paper as the screen fills the pane, read back with pdftotext
// and pdftoppm.
TEST_F(ChartPaneTest, APrintedPieCarriesItsTitleLegendAndAmounts) {
  auto source = std::make_shared<BRChartDataSource>(2, 1, 0);
  source->setFloatValueForRowColumn(80, 0, 0);
  source->setFloatValueForRowColumn(40, 1, 0);
  source->setColorCGForRow(QColor(220, 0, 0), 0);
  source->setColorCGForRow(QColor(0, 0, 220), 1);
  source->setRowLabelStringAtIndex(QStringLiteral("Groceries [-80.00]"), 0);
  source->setRowLabelStringAtIndex(QStringLiteral("Hardware [-40.00]"), 1);
  source->setChartTitle(QStringLiteral("Spending by category"));
  source->setChartSubtitle(QStringLiteral("May 2026"));
  source->setChartBackgroundCGColor(QColor(Qt::white));
  source->setUseAutoMinMaxValues(true);
  pane->chartView()->setChartType(4);
  pane->chartView()->setDataSource(source);
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = QDir(dir.path()).filePath(QStringLiteral("pie.pdf"));
  KvPrintController controller;
  controller.setErrorPresenter([](const KvErrorPtr&) { ADD_FAILURE() << "print failed"; });
  controller.setPrintsToPDFFileForTesting(path, QPageSize(QPageSize::A4));
  pane->print(nullptr);
  ASSERT_TRUE(controller.isPrinting());
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller.isPrinting(); }));
  const QJsonObject pdf = printtest::readPdf(path);
  ASSERT_EQ(pdf["pages"].toInt(), 1);
  const QString text = pdf["texts"].toArray()[0].toString().simplified();
  for (const char* shown :
       {"Spending by category", "May 2026", "Groceries [-80.00]", "Hardware [-40.00]"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(shown))) << shown << " in: " << text.toStdString();
  // The title above the pie, the legend below it.
  EXPECT_LT(text.indexOf(QStringLiteral("Spending")), text.indexOf(QStringLiteral("Groceries")));

  QProcess render;
  const QString prefix = QDir(dir.path()).filePath(QStringLiteral("page"));
  render.start(QStringLiteral("pdftoppm"),
               {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"),
                QStringLiteral("-singlefile"), path, prefix});
  ASSERT_TRUE(render.waitForFinished(60000));
  const QImage page(prefix + QStringLiteral(".png"));
  ASSERT_FALSE(page.isNull());
  if (const QByteArray out = qgetenv("KV_SCREENSHOT_DIR"); !out.isEmpty())
    page.save(QString::fromLocal8Bit(out) + QStringLiteral("/printed-pie.png"));
  // The rows of the page the pie's colours reach.
  int top = page.height(), bottom = -1;
  for (int y = 0; y < page.height(); ++y)
    for (int x = 0; x < page.width(); ++x) {
      const QColor c = page.pixelColor(x, y);
      const bool coloured = std::abs(c.red() - c.blue()) > 80 && c.green() < 120;
      if (coloured) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
    }
  ASSERT_GE(bottom, 0) << "no pie on the page";
  // The pie stands in the page's middle, as wide as the paper allows, not in its lower half.
  EXPECT_LT(top, page.height() / 4);
  EXPECT_GT(bottom, page.height() * 3 / 4);
  EXPECT_GT(bottom - top, page.width() * 4 / 5);
  // The title above it, at the top of the page.
  int titleRows = 0;
  for (int y = 0; y < top; ++y)
    for (int x = 0; x < page.width(); ++x)
      if (printtest::isDark(page, x, y, 100)) {
        ++titleRows;
        break;
      }
  EXPECT_GT(titleRows, 10);
}

TEST_F(ChartPaneTest, APaneGoneDuringItsPrintJobEndsTheJobFirst) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  KvPrintController controller;
  controller.setPrintsToPDFFileForTesting(QDir(dir.path()).filePath(QStringLiteral("gone.pdf")),
                                          QPageSize(QPageSize::A4));
  pane->print(nullptr);
  ASSERT_TRUE(controller.isPrinting());
  pane->setChartMgr(nullptr);
  pane.reset();
  EXPECT_FALSE(controller.isPrinting());
  EXPECT_EQ(controller.printState(), 2);
  EXPECT_FALSE(controller.printingObj());
  // The job's next turn finds nothing to draw from.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

}  // namespace
