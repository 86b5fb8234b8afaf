// Pictures of the chart pane (lines, bars, pie) and the report pane, each popover open and the
// period control open, and the analyses folder settings popover, in two themes at ratio 1 and 2.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "AnalysesGuiTestSupport.h"
#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAnalysesFolderContentGuiCtrl.h"
#include "KvAnalysesFolderSettingsGuiCtrl.h"
#include "KvChartContentGuiCtrl.h"
#include "KvChartSettingsGuiCtrl.h"
#include "KvChartViewSettingsGuiCtrl.h"
#include "KvFunctionBar.h"
#include "KvFunctionBarButton.h"
#include "KvHelper.h"
#include "KvPopover.h"
#include "KvReportContentGuiCtrl.h"
#include "KvReportSettingsGuiCtrl.h"
#include "KvReportViewSettingsGuiCtrl.h"
#include "KvTimeGuiCtrl.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"

namespace {

// Renders the chart, report and folder panes with their popovers to PNG files, from a small ledger
// of two EUR accounts. The single test makes the entries, sets up five charts, a report and a
// folder, and then walks through them for each theme and ratio: select an object, fetch the
// controller the section now shows, open a control, render, close it again. The report's type is
// switched and put back within a round, so each round starts from the same data. One expectation
// reads a pixel, to tell the night theme's popover from the other's.
class PanesGallery : public analysesgui::SectionFixture {};

// A new QImage holds uninitialised memory, so the fill has to come before the render, which leaves
// untouched whatever the children don't paint. The ratio is set on the image first so that the
// painter scales by it.
QImage onBackground(QWidget& widget, double ratio, const QColor& background) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(background);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST_F(PanesGallery, WritesPicturesOfTheChartAndReportPanes) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  // Read before the override below, because the theme sources and the link targets lie in the real
  // folder.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  // Links spare copying these folders; the themes folder is the one that differs from the real
  // resources.
  for (const char* folder : {"/svg", "/images", "/localization", "/model"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());

  // Half a year of salary, rent and shopping on two accounts.
  KvCDAccount* giro = newAccount(QStringLiteral("Giro"), QStringLiteral("EUR"), "1200");
  KvCDAccount* card = newAccount(QStringLiteral("Card"), QStringLiteral("EUR"), "300");
  // April is the one month in which spending outruns income: 2400 - 950 - 180 - 1300 = -30.
  // January, for comparison, leaves 2400 - 950 - 420.50 - 260 = 769.50. The charts thus get both
  // rising and falling months.
  for (int month = 1; month <= 6; ++month) {
    entry(giro, ledgertest::day(2026, month, 1, 10), "2400");
    entry(giro, ledgertest::day(2026, month, 3, 10), "-950");
    entry(card, ledgertest::day(2026, month, 12, 10), month % 2 ? "-420.50" : "-180");
    entry(giro, ledgertest::day(2026, month, 20, 10), month == 4 ? "-1300" : "-260");
  }
  const QDateTime start = ledgertest::day(2026, 1, 1, 0), end = ledgertest::day(2026, 6, 30, 0);
  // The manager is a parameter because charts and reports have different ones that share this
  // protocol. The lambda gives an object the half year, the currency and automatic accounts, so
  // the pictures rest on the same entries.
  auto periodOf = [&](KvCDAnalyserObject* object, KvCAnalyserObjectManagerProtocol* manager) {
    manager->setTimePeriodStartDateEndDateForAnalyserObject(-1, start, end, object);
    manager->changeCurrencyForAnalyserObject(QStringLiteral("EUR"), object);
    manager->changeIsAutoActiveAccountsForAnalyserObject(true, object);
  };
  KvCDChart* lines = chart(QStringLiteral("Balance"));
  periodOf(lines, charts);
  charts->changeChartTypeForChart(1, lines);
  charts->changeChartPackDataModeForChart(2, lines);
  KvCDChart* bars = chart(QStringLiteral("Spending per month"));
  periodOf(bars, charts);
  charts->changeChartDatasourceTypeForChart(2, bars);
  charts->changeChartTypeForChart(2, bars);
  charts->changeChartPackDataModeForChart(2, bars);
  KvCDChart* pie = chart(QStringLiteral("Where the money goes"));
  periodOf(pie, charts);
  charts->changeChartDatasourceTypeForChart(2, pie);
  charts->changeChartTypeForChart(3, pie);
  // A period without entries: the charts draw their titles over an empty plot.
  KvCDChart* noneBars = chart(QStringLiteral("Spending in 2025"));
  KvCDChart* nonePie = chart(QStringLiteral("Where it went in 2025"));
  for (const auto& [object, type] : {std::pair{noneBars, 2}, std::pair{nonePie, 3}}) {
    periodOf(object, charts);
    // Replaces the period periodOf has just set and keeps its currency and account choice. One
    // year back gives 1 January to 30 June 2025, which ends before the first entry on 1 January
    // 2026.
    charts->setTimePeriodStartDateEndDateForAnalyserObject(-1, start.addYears(-1), end.addYears(-1),
                                                           object);
    charts->changeChartDatasourceTypeForChart(2, object);
    charts->changeChartTypeForChart(type, object);
  }
  KvCDReport* household = report(QStringLiteral("Household"));
  periodOf(household, reports);
  reports->changeReportTypeForReport(0, household);
  KvCDAnalysesList* savings = folder(QStringLiteral("Savings"));
  charts->changeColorForAnalyserListObject(KvColor(0.2, 0.55, 0.3, 1), savings);

  // Wider than the two views' own sizes need not be: 280 + 740 = 1020 fills the window without a
  // gap.
  window->resize(1020, 640);
  section->currentOrganizerView()->setGeometry(0, 0, 280, 640);
  section->currentContentView()->setGeometry(280, 0, 740, 640);
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    // Store, reload, announce, in this order: listeners of the notification must find the new
    // colours already loaded.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    // Looked up after the reload, so it is the current theme's colour.
    const QColor background =
        KvColor::colorWithName(QStringLiteral("kavaroAnalysesHintBackgroundColor")).systemColor();
    for (double ratio : {1.0, 2.0}) {
      const QString suffix = QStringLiteral("_%1_%2x.png").arg(theme).arg(int(ratio));
      // Each call waits 900 ms. A round takes eight such pictures (five charts, the report and two
      // period controls), so the four rounds spend at least 32 * 0.9 = 28.8 seconds waiting.
      auto shot = [&](const QString& name) {
        // The bar fades in and the chart grows into its data: let both end.
        QTest::qWait(900);
        onBackground(*window, ratio, background).save(out + "/analyses_" + name + suffix);
      };
      // The popover has a window of its own, which is rendered instead of the main one. A null
      // popover fails the test, but the assertion returns from this lambda alone, and the test
      // goes on with the next step.
      auto shotPopover = [&](KvPopover* popover, const QString& name) {
        ASSERT_NE(popover, nullptr);
        QCoreApplication::processEvents();
        onBackground(*popover->popupWindow(), ratio, background)
            .save(out + "/analyses_popover_" + name + suffix);
      };
      // The second value ends up in the file name, for example
      // analyses_chart_lines_NightTheme_2x.png.
      for (const auto& [object, name] :
           {std::pair{lines, "chart_lines"}, std::pair{bars, "chart_bars"},
            std::pair{pie, "chart_pie"}, std::pair{noneBars, "chart_empty_bars"},
            std::pair{nonePie, "chart_empty_pie"}}) {
        list().selectObject(object);
        auto* pane = dynamic_cast<KvChartContentGuiCtrl*>(section->currentContentGuiCtrl());
        ASSERT_TRUE(pane);
        // The bar shows as while the mouse is over the pane.
        pane->functionBar()->setAutoHideBar(false);
        shot(QLatin1String(name));
      }
      auto* chartPane = dynamic_cast<KvChartContentGuiCtrl*>(section->currentContentGuiCtrl());
      list().selectObject(bars);
      chartPane = dynamic_cast<KvChartContentGuiCtrl*>(section->currentContentGuiCtrl());
      ASSERT_TRUE(chartPane);
      // The period control has no close call here: the same call is made once more after the
      // picture, before the settings popover opens.
      chartPane->showTimeSettings(chartPane->timeSettingsBtn());
      shot(QStringLiteral("chart_period_control"));
      chartPane->showTimeSettings(chartPane->timeSettingsBtn());
      chartPane->showChartSettings(chartPane->chartSettingsBtn());
      shotPopover(chartPane->chartSettingsCtrl()->popover(), QStringLiteral("chart_settings"));
      // Closed before the next popover opens, so that each picture shows one popover and the next
      // round begins with none.
      chartPane->chartSettingsCtrl()->closeSettings();
      chartPane->showChartViewSettings(chartPane->chartViewSettingsBtn());
      shotPopover(chartPane->chartViewSettingsCtrl()->popover(),
                  QStringLiteral("chart_view_settings"));
      chartPane->chartViewSettingsCtrl()->closeSettings();

      list().selectObject(household);
      auto* reportPane = dynamic_cast<KvReportContentGuiCtrl*>(section->currentContentGuiCtrl());
      ASSERT_TRUE(reportPane);
      // Set again for this pane, because the report has its own controller and function bar.
      reportPane->functionBar()->setAutoHideBar(false);
      shot(QStringLiteral("report"));
      reportPane->showTimeSettings(reportPane->timeSettingsBtn());
      shot(QStringLiteral("report_period_control"));
      reportPane->showTimeSettings(reportPane->timeSettingsBtn());
      reportPane->showReportSettings(reportPane->reportSettingsBtn());
      shotPopover(reportPane->reportSettingsCtrl()->popover(), QStringLiteral("report_settings"));
      reportPane->reportSettingsCtrl()->closeSettings();
      reportPane->showViewSettings(reportPane->viewSettingsBtn());
      shotPopover(reportPane->viewSettingsCtrl()->popover(),
                  QStringLiteral("report_view_settings"));
      reportPane->viewSettingsCtrl()->closeSettings();
      // The type changes while the popover is closed, so the view settings open for a report that
      // already has type 6. Type 0 is restored afterwards; otherwise the report pictures of the
      // later rounds would show type 6.
      reports->changeReportTypeForReport(6, household);
      reportPane->showViewSettings(reportPane->viewSettingsBtn());
      shotPopover(reportPane->viewSettingsCtrl()->popover(),
                  QStringLiteral("report_view_settings_balance"));
      reportPane->viewSettingsCtrl()->closeSettings();
      reports->changeReportTypeForReport(0, household);

      list().selectObject(savings);
      auto* folderPane =
          dynamic_cast<KvAnalysesFolderContentGuiCtrl*>(section->currentContentGuiCtrl());
      ASSERT_TRUE(folderPane);
      folderPane->showFolderSettings(folderPane->folderSettingsBtn());
      shotPopover(folderPane->folderSettingsCtrl()->popover(), QStringLiteral("folder_settings"));
      // The folder popover's ground is the theme's bubble, dark at night, as the popovers of
      // the rest of the window (not the standard theme's light grey).
      const QImage bubble =
          onBackground(*folderPane->folderSettingsCtrl()->popover()->popupWindow(), 1, background);
      const bool night = theme == QLatin1String("NightTheme");
      // Compares two truth values, so both directions are checked: a grey of 40 passes at night
      // and fails in the other theme, and a grey of 240 does the reverse.
      EXPECT_EQ(qGray(bubble.pixel(30, 16)) < 100, night) << theme.toStdString();
      folderPane->folderSettingsCtrl()->closeSettings();
    }
  }
  // Clears the selection before the theme and the resources folder are reset.
  list().selectObject(nullptr);
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
  kvp::Bundle::setResourcesFolderForTesting(QString());
}

}  // namespace
