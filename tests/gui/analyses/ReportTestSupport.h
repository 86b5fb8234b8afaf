/*
 * Supplies report tests with fixed figures, a page to show them on and a paint target that keeps
 * the drawn texts instead of pixels. sampleInfo builds the information dictionary, and
 * composeSample fills a page with the blocks of one report type, so the page's info source has to
 * be set before it runs. ReportFixture makes the report and a page whose source reads the
 * fixture's info member at the time of the call, which lets a test fill info after SetUp. Painting
 * on a RecordingDevice leads to its RecordingEngine, whose list the test then inspects.
 */
#pragma once

#include <QtCore/QVariantMap>
#include <QtGui/QFont>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QTransform>

#include <memory>

#include "AnalysesTestSupport.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "KvCTimeStatsHolderObject.h"
#include "KvCBalanceHolderObject.h"
#include "KvCContactsStatsHolderObject.h"
#include "KvCTagStatsHolderObject.h"
#include "KvReportBalanceSubview.h"
#include "KvReportHeaderSubview.h"
#include "KvReportMainView.h"
#include "KvReportOverviewBalanceSubview.h"
#include "KvReportOverviewIncomeExpensesSubview.h"
#include "KvReportOverviewSubview.h"
#include "KvReportTimeSubview.h"
#include "KvReportTopContactsSplitSubview.h"
#include "KvReportTopContactsSubview.h"
#include "KvReportTopTagsSplitSubview.h"
#include "KvReportTopTagsSubview.h"

namespace reporttest {

// Records every text drawn, with its baseline position in device coordinates.
class RecordingEngine : public QPaintEngine {
 public:
  // One drawn text. The position is already mapped, while the font is still unscaled, so a glyph
  // box needs the font's metrics multiplied by the transform's scale.
  struct Text {
    QString text;
    QPointF position;
    QColor color;
    QFont font;
    QTransform transform;  // the painter's at the time, to size the glyph box
  };
  // Claiming all features keeps QPainter from emulating effects itself, which could turn a text
  // into something other than a text item.
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  // QPainter refuses to start on an engine whose begin returns false.
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  // Qt marks which parts of the state have changed, so only those are taken over and the others
  // keep their last values. The clip is not looked at: a text outside it is recorded all the same.
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & DirtyTransform) transform_ = state.transform();
    if (state.state() & DirtyPen) pen_ = state.pen().color();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  // The base class would draw the glyphs as shapes, and the empty shape functions here would
  // swallow them. With a scale of 2 and an offset of 10 downwards, a text at (5, 20) is recorded
  // at (10, 50).
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    texts.append({item.text(), transform_.map(p), pen_, item.font(), transform_});
  }
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  Type type() const override { return QPaintEngine::User; }
  QList<Text> texts;

 private:
  QTransform transform_;
  QColor pen_;
};

// The engine lives in the device and begin does not empty its list, so texts stay readable after
// the painter has ended and add up over several painters on one device.
class RecordingDevice : public QPaintDevice {
 public:
  explicit RecordingDevice(QSize size, int ratio = 1) : size_(size), ratio_(ratio) {}
  QPaintEngine* paintEngine() const override { return &engine; }
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth:
        return size_.width();
      case PdmHeight:
        return size_.height();
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY:
        // At 72 dots per inch a point is one pixel, so font sizes in points carry over unchanged
        // to the recorded coordinates.
        return 72;
      case PdmDevicePixelRatio:
        return ratio_;
      case PdmDevicePixelRatioScaled:
        // Qt reads fractional ratios from this fixed-point form, so it has to agree with the plain
        // ratio above.
        return int(ratio_ * devicePixelRatioFScale());
      case PdmDepth:
        return 32;
      case PdmNumColors:
        // A depth of 32 bits has more colours than an int can hold, hence the largest int.
        return 0x7fffffff;
      default:
        return 0;
    }
  }
  // Mutable because paintEngine() is const in Qt but has to return a pointer that can be written
  // through.
  mutable RecordingEngine engine;

 private:
  QSize size_;
  int ratio_;
};

// The sum comes as decimal text, which avoids binary rounding. It is turned into a QString within
// the call, so constData() of a temporary byte array is long-lived enough.
inline std::shared_ptr<KvCTimeStatsHolderObject> timeRow(const QString& title, quint64 entries,
                                                         const char* sum, quint64 position,
                                                         float percent = 10.0f,
                                                         bool complete = true) {
  auto row = std::make_shared<KvCTimeStatsHolderObject>();
  row->title = title;
  row->numberOfEntries = entries;
  row->sum = kvp::Decimal::fromString(QString::fromLatin1(sum));
  row->position = position;
  row->percent = percent;
  row->isCompleteIntervall = complete;
  return row;
}

// Rounds to two places on the way: 4120.4 becomes "4120.40".
inline kvp::Decimal dec(double value) {
  return kvp::Decimal::fromString(QString::number(value, 'f', 2));
}

// The totals are picked one by one and do not add up (5300 less 4120.40 is not -1234.56), so no
// expected value should be derived from another.
inline QVariantMap sampleInfo() {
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
    // The sums climb by 90 from -200.00 to 250.00 and change sign between March and April.
    // Positions run the other way, from 6 down to 1, and June is the incomplete month.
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
  // The left lists are shorter than the right, three tags and two contacts against five each, so
  // the split blocks get sides of unequal length.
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
    // April has no entries, to cover an empty period.
    row->numberOfEntries = quint64(i == 3 ? 0 : 5 + i);
    row->start_balance = dec(1000 + i * 37.5);
    // Each month ends where the next begins, such as 1000.00 to 1037.50 for January. March is the
    // exception: it ends 300 lower, at 812.50, below its start of 1075.00.
    row->end_balance = dec(1000 + (i + 1) * 37.5 - (i == 2 ? 300 : 0));
    row->difference = dec(37.5);
    row->isCompleteIntervall = i != 0;
    balances.append(row);
  }
  info.insert(QStringLiteral("monthBalanceArray"), QVariant::fromValue(balances));
  // June's end balance: 1000 + 6 * 37.5.
  info.insert(QStringLiteral("endBalance"), QVariant::fromValue(dec(1225)));
  return info;
}

// The blocks a report pane shows for the type, every view setting on, on a page whose info source
// the caller has set.
inline void composeSample(KvReportMainView& page, KvCDReport* report, int type) {
  // Name, type and dates are overwritten on the caller's report, so values set before this call
  // are lost.
  report->setReport_type(type);
  report->setName(QStringLiteral("Report type %1").arg(type));
  report->setStart_date(QDateTime(QDate(2026, 1, 1), QTime(0, 0)));
  report->setEnd_date(QDateTime(QDate(2026, 6, 30), QTime(23, 59, 59)));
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
    auto* months =
        new KvReportTimeSubview(f, report, QStringLiteral("Months"), QStringLiteral("monthArray"));
    // Types 2 and 5 show top negative values in place of percentages; the last branch leaves the
    // block's defaults.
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
    // The block joins the page first, since updateViewData needs the page's info source. Nothing
    // here deletes the blocks afterwards.
    page.addReportSubview(block);
    block->updateViewData();
  }
}

// A database with a report whose information dictionary the test hands to the page.
class ReportFixture : public analysestest::ManagersFixture {
 protected:
  void SetUp() override {
    analysestest::ManagersFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    // Gives null for a manager of another class, which the next line turns into a failure.
    reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
    ASSERT_TRUE(reports);
    report = reports->addNewReportToAnalysesList(nullptr);
    ASSERT_TRUE(report);
    report->setReport_type(0);
    // The blocks are checked against hand-picked accounts only.
    report->setIs_auto_active_accounts(false);
    report->setCurrency(QStringLiteral("EUR"));
    page = std::make_unique<KvReportMainView>(QRectF(0, 0, 500, 400));
    page->setReportInfoDictSourceForTesting([this](KvCDReport*) { return info; });
  }
  void TearDown() override {
    // The page's blocks point to the report, so they go before the database does.
    page.reset();
    analysestest::ManagersFixture::TearDown();
  }
  // Changes a copy and stores it whole, which keeps the other keys. It bypasses the manager, so a
  // block shows the change only once it is updated.
  void setViewSetting(const QString& key, const QVariant& value) {
    QVariantMap settings = report->gui_settings_dict().value_or(QVariantMap());
    settings.insert(key, value);
    report->setGui_settings_dict(settings);
  }

  KvCReportsManager* reports = nullptr;
  KvCDReport* report = nullptr;
  QVariantMap info;
  std::unique_ptr<KvReportMainView> page;
};

}  // namespace reporttest
