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

namespace {

using reporttest::timeRow;

kvp::Decimal dec(double value) { return kvp::Decimal::fromString(QString::number(value, 'f', 2)); }

QVariantMap sampleInfo() {
  QVariantMap info;
  info.insert(QStringLiteral("sumOfAllEntries"), QVariant::fromValue(dec(-1234.56)));
  info.insert(QStringLiteral("sumOfAllIncomeEntries"), QVariant::fromValue(dec(5300)));
  info.insert(QStringLiteral("sumOfAllExpensesEntries"), QVariant::fromValue(dec(4120.4)));
  info.insert(QStringLiteral("numOfAllEntries"), QVariant::fromValue<quint64>(211));
  info.insert(QStringLiteral("numOfDifferentCats"), QVariant::fromValue<quint64>(14));
  info.insert(QStringLiteral("numOfNeutralCats"), QVariant::fromValue<quint64>(1));
  KvCTimeStatsRows months;
  const char* names[] = {"January", "February", "March", "April", "May", "June"};
  for (int i = 0; i < 6; ++i) {
    months.append(timeRow(QString::fromLatin1(names[i]), quint64(10 + i * 3),
                          QByteArray::number(-200.0 + i * 90, 'f', 2).constData(), quint64(6 - i),
                          16.5f - float(i), i != 5));
  }
  info.insert(QStringLiteral("monthArray"), QVariant::fromValue(months));
  KvCTagStatsRows tags;
  KvCContactsStatsRows contacts;
  for (int i = 0; i < 5; ++i) {
    auto tag = std::make_shared<KvCTagStatsHolderObject>();
    tag->tag = QStringLiteral("tag %1").arg(i + 1);
    tag->numberOfEntries = quint64(20 - i);
    tag->sum = dec(400 - i * 50);
    tag->percent = 20.0f - float(i);
    tags.append(tag);
    auto contact = std::make_shared<KvCContactsStatsHolderObject>();
    contact->storedDisplayName =
        i == 2 ? QStringLiteral("A contact with a very long name that will not fit the column")
               : QStringLiteral("Contact %1").arg(i + 1);
    contact->numberOfEntries = quint64(9 - i);
    contact->sum = dec(300 - i * 40);
    contact->percent = 12.0f - float(i);
    contacts.append(contact);
  }
  info.insert(QStringLiteral("topTagsArray"), QVariant::fromValue(tags));
  info.insert(QStringLiteral("topRemitteesArray"), QVariant::fromValue(contacts));
  info.insert(QStringLiteral("numOfRemainderRemittees"), QVariant::fromValue<quint64>(4));
  info.insert(QStringLiteral("numOfEntriesWithoutRemittee"), QVariant::fromValue<quint64>(7));
  info.insert(QStringLiteral("topLeftTagsArray"), QVariant::fromValue(tags.mid(0, 3)));
  info.insert(QStringLiteral("topRightTagsArray"), QVariant::fromValue(tags));
  info.insert(QStringLiteral("topLeftRemitteesArray"), QVariant::fromValue(contacts.mid(0, 2)));
  info.insert(QStringLiteral("topRightRemitteesArray"), QVariant::fromValue(contacts));
  info.insert(QStringLiteral("sumOfAllLeftRemittees"), QVariant::fromValue(dec(5300)));
  KvCBalanceRows balances;
  for (int i = 0; i < 6; ++i) {
    auto row = std::make_shared<KvCBalanceHolderObject>();
    row->time_span_description = QString::fromLatin1(names[i]);
    row->start_date = QDateTime(QDate(2026, i + 1, 1), QTime(0, 0));
    row->numberOfEntries = quint64(i == 3 ? 0 : 5 + i);
    row->start_balance = dec(1000 + i * 37.5);
    row->end_balance = dec(1000 + (i + 1) * 37.5 - (i == 2 ? 300 : 0));
    row->difference = dec(37.5);
    row->isCompleteIntervall = i != 0;
    balances.append(row);
  }
  info.insert(QStringLiteral("monthBalanceArray"), QVariant::fromValue(balances));
  info.insert(QStringLiteral("endBalance"), QVariant::fromValue(dec(1225)));
  return info;
}

}  // namespace

class ReportGallery : public reporttest::ReportFixture {
 protected:
  void compose(KvReportMainView& page, int type) {
    report->setReport_type(type);
    report->setName(QStringLiteral("Report type %1").arg(type));
    report->setStart_date(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
    report->setEnd_date(QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59)));
    page.setReportInfoDictSourceForTesting([this](KvCDReport*) { return info; });
    QList<KvReportGeneralSubview*> blocks;
    const QRectF f(0, 0, 100, 100);
    blocks << new KvReportHeaderSubview(f, report, true);
    if (type == 6) {
      blocks << new KvReportOverviewBalanceSubview(f, report);
      blocks << new KvReportBalanceSubview(f, report, QStringLiteral("Months"),
                                           QStringLiteral("monthBalanceArray"));
    } else if (type == 2 || type == 5) {
      if (type == 2)
        blocks << new KvReportOverviewIncomeExpensesSubview(f, report);
      else
        blocks << new KvReportOverviewSubview(f, report);
      auto* months = new KvReportTimeSubview(f, report, QStringLiteral("Months"),
                                             QStringLiteral("monthArray"));
      months->setShowPercentValues(false);
      months->setDisplayTopNegativValues(true);
      blocks << months;
      blocks << new KvReportTopTagsSplitSubview(f, report, type == 5);
      blocks << new KvReportTopContactsSplitSubview(f, report, type == 5);
    } else {
      blocks << new KvReportOverviewSubview(f, report);
      blocks << new KvReportTimeSubview(f, report, QStringLiteral("Months"),
                                        QStringLiteral("monthArray"));
      blocks << new KvReportTopTagsSubview(f, report, true);
      blocks << new KvReportTopContactsSubview(f, report);
    }
    for (KvReportGeneralSubview* block : blocks) {
      page.addReportSubview(block);
      block->updateViewData();
    }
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
  info = sampleInfo();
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
    many.append(timeRow(QStringLiteral("Week %1").arg(i), quint64(i), "12.50", quint64(i), 1.1f));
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
