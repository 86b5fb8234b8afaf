// Pictures of report pages of every type (every block on) at ratio 1 and 2 in both themes,
// narrow, zoomed and printed.
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "Bundle.h"
#include "GalleryThemes.h"
#include "KvCContactsStatsHolderObject.h"
#include "KvCTagStatsHolderObject.h"
#include "KvCategoryStatsHolderObject.h"
#include "KvColor.h"
#include "KvPrintController.h"
#include "KvReportContentGuiCtrl.h"
#include "KvReportBalanceSubview.h"
#include "KvReportHeaderSubview.h"
#include "KvReportOverviewBalanceSubview.h"
#include "KvReportOverviewIncomeExpensesSubview.h"
#include "KvReportOverviewSubview.h"
#include "KvReportPrintCtrl.h"
#include "KvReportTimeSubview.h"
#include "KvReportTopContactsSplitSubview.h"
#include "KvReportTopContactsSubview.h"
#include "KvReportTopTagsSplitSubview.h"
#include "KvReportTopTagsSubview.h"
#include "PrintTestSupport.h"
#include "NotificationCenter.h"
#include "ReportTestSupport.h"
#include "UserDefaults.h"

// Draws composed report pages into images, without the application window, and requires the second
// theme to give the same pixels as the first. Pages take their figures from the fixture's info
// dictionary whenever they ask for them, so the dictionary and the report must be ready before a
// page is composed. Each mix of type, width, zoom and ratio gets a new page. After the pictures of
// a theme, a longer version of the report is printed to PDF and turned into PNG files by pdftoppm,
// which has to be installed.
class ReportGallery : public reporttest::ReportFixture {
 protected:
  void compose(KvReportMainView& page, int type) {
    page.setReportInfoDictSourceForTesting([this](KvCDReport*) { return info; });
    reporttest::composeSample(page, report, type);
  }
  // Expects a page that is composed and laid out. The page first grows or shrinks to the height
  // its blocks need, so the picture holds the whole report rather than the 400 units it was
  // created with. The width stays: 620 at ratio 2 gives 1240 pixels.
  QImage picture(KvReportMainView& page, double ratio) {
    page.resize(int(page.width()), int(page.neededReportViewHeight()));
    QImage image((QSizeF(page.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    page.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
  }
};

TEST_F(ReportGallery, WritesPicturesOfReportPages) {
  QTemporaryDir temporary;
  const QString out = qEnvironmentVariable("KV_GALLERY_DIR", temporary.path());
  ASSERT_TRUE(QDir().mkpath(out));
  // The two themes: the blocks draw with their own colours and fonts, so both look the same.
  QTemporaryDir resources;
  // Must be read before the override below, as the theme files and link targets are taken from
  // here.
  const QString real = kvp::Bundle::resourcesFolder();
  ASSERT_TRUE(gallery::writeNightTheme(real + QStringLiteral("/themes/VerdaniTheme.theme"),
                                       resources.path()));
  QFile::copy(real + QStringLiteral("/themes/VerdaniTheme.theme"),
              resources.path() + QStringLiteral("/themes/VerdaniTheme.theme"));
  for (const char* folder : {"/svg", "/images", "/localization", "/model"})
    QFile::link(real + QLatin1String(folder), resources.path() + QLatin1String(folder));
  kvp::Bundle::setResourcesFolderForTesting(resources.path());

  // Every block on: the pane's own composition over a dictionary with every list.
  QVariantMap settings;
  for (const char* key :
       {"show_filter", "show_overview", "show_days", "show_cats", "show_tags", "show_contacts",
        "show_weeks", "show_months", "show_quarters", "show_years", "optimized_display"})
    settings.insert(QString::fromLatin1(key), true);
  settings.insert(QStringLiteral("marked_time_objects"), 2);
  settings.insert(QStringLiteral("top_tags_count"), 5);
  settings.insert(QStringLiteral("top_contacts_count"), 5);
  settings.insert(QStringLiteral("top_cats_count"), 5);
  report->setGui_settings_dict(settings);
  report->setStart_date(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  report->setEnd_date(QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59)));
  info = reporttest::sampleInfo();
  // The week list borrows the month rows, so that its block has something to draw.
  info.insert(QStringLiteral("weekArray"), info.value("monthArray"));
  // The quarters add up to the year row below: 39 + 66 = 105 and -330.00 + 390.00 = 60.00. Keep
  // this when changing a figure, so that the pictures stay consistent.
  info.insert(
      QStringLiteral("quarterArray"),
      QVariant::fromValue(KvCTimeStatsRows{
          reporttest::timeRow(QStringLiteral("1st quarter 2026"), 39, "-330.00", 2, 52),
          reporttest::timeRow(QStringLiteral("2nd quarter 2026"), 66, "390.00", 1, 48, false)}));
  info.insert(QStringLiteral("yearArray"),
              QVariant::fromValue(KvCTimeStatsRows{
                  reporttest::timeRow(QStringLiteral("2026"), 105, "60.00", 1, 100, false)}));
  for (const char* key :
       {"dayBalanceArray", "weekBalanceArray", "quarterBalanceArray", "yearBalanceArray"})
    info.insert(QString::fromLatin1(key), info.value("monthBalanceArray"));
  KvCategoryStatsRows cats;
  int n = 0;
  // The rows fall evenly and agree with each other: the sums 900, 750, 600, 450 and 300 make 3000,
  // and 900 of 3000 is the 30 percent of the first row. The last row has n = 4, hence 30 - 16 = 14
  // entries, a sum of 300 and 10 percent.
  for (const char* name : {"Rent", "Food", "Travel", "Books", "Insurance"}) {
    auto row = std::make_shared<KvCategoryStatsHolderObject>();
    row->original_category = category(QString::fromLatin1(name));
    row->numberOfEntries = quint64(30 - n * 4);
    row->sum = reporttest::dec(900 - n * 150);
    row->percent = 30.0f - float(n) * 5;
    cats.append(row);
    ++n;
  }
  info.insert(QStringLiteral("topCatsArray"), QVariant::fromValue(cats));
  // Two rows on the left against five on the right, so the split block is drawn with columns of
  // unequal length.
  info.insert(QStringLiteral("topLeftCatsArray"), QVariant::fromValue(cats.mid(0, 2)));
  info.insert(QStringLiteral("topRightCatsArray"), QVariant::fromValue(cats));
  info.insert(QStringLiteral("sumOfAllLeftCats"), QVariant::fromValue(reporttest::dec(5300)));

  // Reads info and report when it runs, not when it is made. The same function composes the
  // pictures and the printed pages, which is why the dictionary can be changed between them.
  auto composeAll = [this](KvReportMainView& page) {
    page.setReportInfoDictSourceForTesting([this](KvCDReport*) { return info; });
    KvReportContentGuiCtrl::composeReportPage(page, report);
  };
  // Indexed by report type, so the order must follow the numbers 0 to 6. The names are used for
  // the files and as part of the comparison key.
  const char* const typeNames[] = {"expenses", "income",      "income_expenses", "profit",
                                   "loss",     "profit_loss", "balance"};
  struct Shot {
    double width;
    double zoom;
    const char* suffix;
  };
  // The keys leave the theme out, for example report_income_narrow_2x, so that both themes meet
  // under the same key.
  QHash<QString, QImage> firstTheme;
  for (const QString& theme : {QStringLiteral("VerdaniTheme"), QStringLiteral("NightTheme")}) {
    kvp::UserDefaults::standardUserDefaults().setObjectForKey(theme, QStringLiteral("ThemeKey"));
    KvColor::reloadKavaroColors();
    kvp::NotificationCenter::defaultCenter().post(KvColor::themeChangedNotification());
    for (int type = 0; type <= 6; ++type) {
      report->setReport_type(type);
      report->setName(QStringLiteral("Report of type %1").arg(type));
      // Seven types, three shots and two ratios make 42 pictures for each theme.
      for (const Shot& s : {Shot{620, 1, ""}, Shot{300, 1, "_narrow"}, Shot{620, 2, "_zoom2"}}) {
        for (double ratio : {1.0, 2.0}) {
          KvReportMainView page(QRectF(0, 0, s.width, 400));
          composeAll(page);
          // The zoom comes before the layout pass, and picture() asks for the needed height after
          // it; in another order the height could belong to the unzoomed page.
          page.setZoom_factor(s.zoom);
          page.layoutSubviews();
          const QImage image = picture(page, ratio);
          const QString name = QStringLiteral("report_%1%2_%3x")
                                   .arg(QLatin1String(typeNames[type]), QLatin1String(s.suffix))
                                   .arg(int(ratio));
          EXPECT_TRUE(image.save(out + QStringLiteral("/%1_%2.png").arg(name, theme)));
          // The first theme fills the table and the second is compared with it. The image
          // comparison covers size and pixels, so a page that merely grows by a line is reported
          // too.
          if (!firstTheme.contains(name))
            firstTheme.insert(name, image);
          else
            EXPECT_TRUE(firstTheme.value(name) == image)
                << "differs by theme: " << name.toStdString();
        }
      }
    }
    // Printed pages of the expenses report, every block on, through the PDF tools at ratio 1
    // and 2.
    report->setReport_type(0);
    KvCTimeStatsRows many;
    for (int i = 1; i <= 90; ++i)
      many.append(reporttest::timeRow(QStringLiteral("Week %1").arg(i), quint64(i), "12.50",
                                      quint64(i), 1.1f));
    // Kept so that the rows can be put back after printing. With the ninety rows still in place,
    // the second theme's pages would differ from the stored pictures and the comparison would
    // fail.
    const QVariant weeks = info.value("weekArray");
    info.insert(QStringLiteral("weekArray"), QVariant::fromValue(many));
    auto printer = std::make_shared<KvReportPrintCtrl>(composeAll);
    const QString pdf = out + QStringLiteral("/report_printed_%1.pdf").arg(theme);
    KvPrintController controller;
    controller.setPrintsToPDFFileForTesting(pdf, QPageSize(QPageSize::A4));
    controller.setPrintingObjAndStartPrintWithSender(printer, nullptr);
    // Printing goes on while events are handled, and composing reads the dictionary, so the week
    // rows are restored only once the controller has finished.
    ASSERT_TRUE(printtest::driveUntil([&] { return !controller.isPrinting(); }));
    info.insert(QStringLiteral("weekArray"), weeks);
    // A PDF point is 1/72 inch, so 72 dpi gives one pixel for each point and 144 dpi gives two.
    // QProcess::execute returns a negative number when the tool can't be started, which fails the
    // expectation as well.
    for (int ratio : {1, 2})
      EXPECT_EQ(QProcess::execute(
                    QStringLiteral("pdftoppm"),
                    {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(72 * ratio), pdf,
                     out + QStringLiteral("/report_printed_%1_%2x_page").arg(theme).arg(ratio)}),
                0);
  }
  // The key and the loaded colours outlive the test and would carry over to later ones in the same
  // process.
  kvp::UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("ThemeKey"));
  KvColor::reloadKavaroColors();
  kvp::Bundle::setResourcesFolderForTesting(QString());
}
