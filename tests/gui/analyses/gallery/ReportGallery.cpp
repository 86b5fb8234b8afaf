// Pictures of report pages (every block kind) at ratio 1 and 2, narrow, zoomed and printed.
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include "KvCContactsStatsHolderObject.h"
#include "KvCTagStatsHolderObject.h"
#include "KvCategoryStatsHolderObject.h"
#include "KvPrintController.h"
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
#include "ReportTestSupport.h"

class ReportGallery : public reporttest::ReportFixture {
 protected:
  void compose(KvReportMainView& page, int type) {
    page.setReportInfoDictSourceForTesting([this](KvCDReport*) { return info; });
    reporttest::composeSample(page, report, type);
  }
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
  setViewSetting(QStringLiteral("marked_time_objects"), 2);
  setViewSetting(QStringLiteral("top_tags_count"), 5);
  setViewSetting(QStringLiteral("top_contacts_count"), 5);
  info = reporttest::sampleInfo();
  struct Shot {
    int type;
    double width;
    double zoom;
    const char* name;
  };
  for (const Shot& s :
       {Shot{0, 620, 1, "expenses"}, Shot{2, 720, 1, "income_expenses"},
        Shot{5, 720, 1, "profit_loss"}, Shot{6, 620, 1, "balance"},
        Shot{0, 300, 1, "expenses_narrow"}, Shot{2, 620, 2, "income_expenses_zoom2"}}) {
    for (double ratio : {1.0, 2.0}) {
      KvReportMainView page(QRectF(0, 0, s.width, 400));
      compose(page, s.type);
      page.setZoom_factor(s.zoom);
      page.layoutSubviews();
      const QImage image = picture(page, ratio);
      EXPECT_TRUE(image.save(
          out + QStringLiteral("/report_%1_%2x.png").arg(QLatin1String(s.name)).arg(int(ratio))));
    }
  }
  // Printed pages of the expenses report, through the PDF tools.
  KvCTimeStatsRows many;
  for (int i = 1; i <= 90; ++i)
    many.append(reporttest::timeRow(QStringLiteral("Week %1").arg(i), quint64(i), "12.50",
                                    quint64(i), 1.1f));
  info.insert(QStringLiteral("monthArray"), QVariant::fromValue(many));
  auto printer =
      std::make_shared<KvReportPrintCtrl>([this](KvReportMainView& page) { compose(page, 0); });
  const QString pdf = out + QStringLiteral("/report_printed.pdf");
  KvPrintController controller;
  controller.setPrintsToPDFFileForTesting(pdf, QPageSize(QPageSize::A4));
  controller.setPrintingObjAndStartPrintWithSender(printer, nullptr);
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller.isPrinting(); }));
  EXPECT_EQ(QProcess::execute(QStringLiteral("pdftoppm"),
                              {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"),
                               pdf, out + QStringLiteral("/report_printed_page")}),
            0);
}
