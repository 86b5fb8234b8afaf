#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>
#include <set>
#include <tuple>

#include "KvPrintController.h"
#include "KvReportHeaderSubview.h"
#include "KvReportPrintCtrl.h"
#include "KvReportTimeSubview.h"
#include "PrintTestSupport.h"
#include "ReportTestSupport.h"

using reporttest::timeRow;

class ReportPrintTest : public reporttest::ReportFixture {};

// A long period table printed on A4 through the print controller: the independent tools see the
// pages the printing object counted, and every row whole on exactly one page.
TEST_F(ReportPrintTest, PagesBreakBetweenRows) {
  KvCTimeStatsRows rows;
  for (int i = 1; i <= 150; ++i) {
    rows.append(timeRow(QStringLiteral("Row %1").arg(i, 3, 10, QLatin1Char('0')), quint64(i),
                        QByteArray::number(i * 10 + 0.25, 'f', 2).constData(), quint64(i),
                        float(i) / 10, i != 1));
  }
  info.insert(QStringLiteral("weekArray"), QVariant::fromValue(rows));
  report->setName(QStringLiteral("Printed weeks"));
  setViewSetting(QStringLiteral("marked_time_objects"), 3);
  auto printer = std::make_shared<KvReportPrintCtrl>([this](KvReportMainView& page) {
    page.setReportInfoDictSourceForTesting([this](KvCDReport*) { return info; });
    auto* header = new KvReportHeaderSubview(QRectF(0, 0, 100, 100), report, false);
    auto* weeks = new KvReportTimeSubview(QRectF(0, 0, 100, 100), report, QStringLiteral("Weeks"),
                                          QStringLiteral("weekArray"));
    for (KvReportGeneralSubview* block : {static_cast<KvReportGeneralSubview*>(header),
                                          static_cast<KvReportGeneralSubview*>(weeks)}) {
      page.addReportSubview(block);
      block->updateViewData();
    }
  });
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = QDir(dir.path()).filePath(QStringLiteral("report.pdf"));
  KvPrintController controller;
  controller.setErrorPresenter([](const KvErrorPtr&) { ADD_FAILURE() << "print failed"; });
  controller.setPrintsToPDFFileForTesting(path, QPageSize(QPageSize::A4));
  controller.setPrintingObjAndStartPrintWithSender(printer, nullptr);
  ASSERT_TRUE(printtest::driveUntil([&] { return !controller.isPrinting(); }));
  EXPECT_EQ(controller.printState(), 1);

  const QJsonObject pdf = printtest::readPdf(path);
  EXPECT_TRUE(pdf["qpdf_ok"].toBool()) << pdf["qpdf_output"].toString().toStdString();
  ASSERT_GT(printer->numberOfPages(), 2);
  EXPECT_EQ(pdf["pages"].toInt(), printer->numberOfPages());
  for (const QJsonValue& size : pdf["sizes"].toArray()) {
    EXPECT_NEAR(size.toArray()[0].toDouble(), 595.0, 1.0);
    EXPECT_NEAR(size.toArray()[1].toDouble(), 842.0, 1.0);
  }
  const QJsonArray texts = pdf["texts"].toArray();
  for (int i = 1; i <= 150; ++i) {
    const QString name = QStringLiteral("Row %1").arg(i, 3, 10, QLatin1Char('0'));
    const QString amount = QString::number(i * 10 + 0.25, 'f', 2);
    int pages = 0;
    for (const QJsonValue& page : texts) {
      const QStringList lines = page.toString().split(QLatin1Char('\n'));
      for (const QString& line : lines) {
        if (!line.contains(name)) continue;
        ++pages;
        // The whole row on that line: its entries and its sum.
        EXPECT_TRUE(line.contains(amount)) << line.toStdString();
      }
    }
    EXPECT_EQ(pages, 1) << name.toStdString();
  }
  // Each page ends at a row boundary: the breaks advance and stay inside a page.
  for (qsizetype p = 0; p < printer->pageTops().size(); ++p)
    EXPECT_LT(printer->pageTops()[p], printer->pageBottoms()[p]);
}

// Pages much shorter than the blocks, every block kind: a page draws the texts it shows and no
// other (a printed file holds nothing hidden under the clip that a reader would copy or find),
// and together the pages draw every text of the whole page.
TEST_F(ReportPrintTest, APageDrawsOnlyTheTextsItShows) {
  info = reporttest::sampleInfo();
  setViewSetting(QStringLiteral("marked_time_objects"), 2);
  setViewSetting(QStringLiteral("top_tags_count"), 5);
  setViewSetting(QStringLiteral("top_contacts_count"), 5);
  using Key = std::tuple<QString, long, long>;
  // The texts drawn for the span, each keyed by its place on the whole page; fails for one that
  // lies wholly outside the span.
  auto textsOfSpan = [](KvReportMainView& page, double top, double bottom) {
    std::set<Key> keys;
    reporttest::RecordingDevice device(
        QSize(int(std::ceil(page.frame().width())), int(std::ceil(bottom - top))));
    {
      QPainter painter(&device);
      KvReportPrintCtrl::drawPageSpan(page, painter, top, bottom);
    }
    for (const auto& t : device.engine.texts) {
      const QFontMetricsF metrics(t.font, &device);
      const double above = t.position.y() - metrics.ascent() * t.transform.m22();
      const double below = t.position.y() + metrics.descent() * t.transform.m22();
      EXPECT_TRUE(below > 0 && above < bottom - top)
          << "[" << top << ", " << bottom << ") draws the hidden text " << t.text.toStdString()
          << " at " << top + t.position.y();
      keys.insert({t.text, std::lround(t.position.x()), std::lround(top + t.position.y())});
    }
    return keys;
  };
  for (int type : {0, 2, 5, 6}) {
    SCOPED_TRACE(testing::Message() << "type " << type);
    KvReportPrintCtrl printer([this, type](KvReportMainView& page) {
      page.setReportInfoDictSourceForTesting([this](KvCDReport*) { return info; });
      reporttest::composeSample(page, report, type);
    });
    printer.paginateForSize(QSizeF(420, 90));
    ASSERT_GT(printer.numberOfPages(), 5);
    std::set<Key> drawn;
    for (qsizetype p = 0; p < printer.pageTops().size(); ++p)
      drawn.merge(textsOfSpan(*printer.page(), printer.pageTops()[p], printer.pageBottoms()[p]));
    const std::set<Key> whole =
        textsOfSpan(*printer.page(), 0, printer.page()->neededReportViewHeight());
    EXPECT_GT(whole.size(), 30u);
    EXPECT_TRUE(drawn == whole) << drawn.size() << " texts on the pages, " << whole.size()
                                << " on the whole page";
  }
}
