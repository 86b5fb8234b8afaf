// Pictures of the analyses section in two themes at ratio 1 and 2.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include "AnalysesGuiTestSupport.h"
#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvAnalysesFolderContentGuiCtrl.h"
#include "KvAnalysesFolderSettingsGuiCtrl.h"
#include "KvFunctionBarButton.h"
#include "KvPopover.h"
#include "NotificationCenter.h"
#include "TestEnvironment.h"
#include "UserDefaults.h"

namespace {

// Fills the analyses section with charts, reports and folders, then saves PNG pictures of it with
// a chart, a folder and nothing selected. The one test first builds a temporary resources folder
// holding two themes, because the theme switch later reads from there. Each round of theme and
// ratio then selects an object, lets pending events run and renders the window. The theme key, the
// loaded colours and the resources folder are shared by the whole process, so the test resets them
// at its end.
class AnalysesGallery : public analysesgui::SectionFixture {};

// The image is allocated in device pixels but painted in the widget's own coordinates: an 820 by
// 560 window at ratio 2 gives 1640 by 1120 pixels. Passing DrawChildren without
// DrawWindowBackground leaves out the widget's own background, so the given colour shows wherever
// nothing is painted.
QImage onBackground(QWidget& widget, double ratio, const QColor& background) {
  QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(ratio);
  image.fill(background);
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

TEST_F(AnalysesGallery, WritesPicturesOfTheSection) {
  QTemporaryDir temporary;
  // Without the variable the pictures go to the temporary folder and are deleted with it when the
  // test returns.
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  QTemporaryDir resources;
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  // QFile::copy creates no folders, so the themes folder must already exist under the temporary
  // root; keep this after writeNightTheme.
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());

  // Household (open, marked: Food chart, Energy report, Trips (closed)), a pie, every report
  // type, an empty folder.
  KvCDAnalysesList* household = folder(QStringLiteral("Household"));
  charts->changeColorForAnalyserListObject(KvColor(0.2, 0.55, 0.3, 1), household);
  charts->changeColorMarkedForAnalyserListObject(true, household);
  KvCDChart* food = chart(QStringLiteral("Food per month"), household);
  charts->changeChartTypeForChart(1, food);
  report(QStringLiteral("Energy"), household);
  KvCDAnalysesList* trips = folder(QStringLiteral("Trips"), household, false);
  chart(QStringLiteral("Fuel"), trips);
  report(QStringLiteral("Hotels"), trips);
  KvCDChart* pie = chart(QStringLiteral("Where the money goes"));
  charts->changeChartTypeForChart(3, pie);
  charts->changeColorForAnalyserListObject(KvColor(0.85, 0.45, 0.1, 1), pie);
  charts->changeColorMarkedForAnalyserListObject(true, pie);
  for (int type = 0; type < 7; ++type) {
    KvCDReport* r = report(QStringLiteral("Report type %1").arg(type));
    reports->changeReportTypeForReport(quint64(type), r);
  }
  folder(QString());

  // The two views are placed by hand and fill the window exactly: 280 + 540 = 820.
  window->resize(820, 560);
  section->currentOrganizerView()->setGeometry(0, 0, 280, 560);
  section->currentContentView()->setGeometry(280, 0, 540, 560);
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    // The order matters: the key is stored, the colours are loaded again, and then the listeners
    // are told, so that none redraws with the colours of the previous theme.
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    const QColor background =
        KvColor::colorWithName(QStringLiteral("kavaroAnalysesHintBackgroundColor")).systemColor();
    for (double ratio : {1.0, 2.0}) {
      const QString suffix = QStringLiteral("_%1_%2x.png").arg(theme).arg(int(ratio));
      list().selectObject(food);
      QCoreApplication::processEvents();
      onBackground(*window, ratio, background)
          .save(out + QStringLiteral("/analyses_tree_selected_chart") + suffix);

      list().selectObject(household);
      QCoreApplication::processEvents();
      // Fetched after the selection, since the section's content controller depends on what is
      // selected.
      auto* pane = dynamic_cast<KvAnalysesFolderContentGuiCtrl*>(section->currentContentGuiCtrl());
      ASSERT_TRUE(pane);
      pane->showFolderSettings(pane->folderSettingsBtn());
      QCoreApplication::processEvents();
      onBackground(*window, ratio, background)
          .save(out + QStringLiteral("/analyses_folder_pane") + suffix);
      KvAnalysesFolderSettingsGuiCtrl* settings = pane->folderSettingsCtrl();
      ASSERT_TRUE(settings && settings->isShowing());
      onBackground(*settings->contentView(), ratio, QColor(Qt::white))
          .save(out + QStringLiteral("/analyses_folder_settings") + suffix);
      // Closed before the selection moves on, so that the next round opens the settings afresh.
      settings->closeSettings();

      list().selectObject(nullptr);
      QCoreApplication::processEvents();
      onBackground(*window, ratio, background)
          .save(out + QStringLiteral("/analyses_no_selection") + suffix);
    }
  }
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
  kvp::Bundle::setResourcesFolderForTesting(QString());
}

}  // namespace
