#pragma once

#include <QtCore/QVariantMap>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QTransform>

#include <memory>

#include "AnalysesTestSupport.h"
#include "KvCDReport.h"
#include "KvCReportsManager.h"
#include "KvCTimeStatsHolderObject.h"
#include "KvReportMainView.h"

namespace reporttest {

// Records every text drawn, with its baseline position in device coordinates.
class RecordingEngine : public QPaintEngine {
 public:
  struct Text {
    QString text;
    QPointF position;
    QColor color;
  };
  RecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState& state) override {
    if (state.state() & DirtyTransform) transform_ = state.transform();
    if (state.state() & DirtyPen) pen_ = state.pen().color();
  }
  void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
  void drawTextItem(const QPointF& p, const QTextItem& item) override {
    texts.append({item.text(), transform_.map(p), pen_});
  }
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  Type type() const override { return QPaintEngine::User; }
  QList<Text> texts;

 private:
  QTransform transform_;
  QColor pen_;
};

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
        return 72;
      case PdmDevicePixelRatio:
        return ratio_;
      case PdmDevicePixelRatioScaled:
        return int(ratio_ * devicePixelRatioFScale());
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return 0x7fffffff;
      default:
        return 0;
    }
  }
  mutable RecordingEngine engine;

 private:
  QSize size_;
  int ratio_;
};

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

// A database with a report whose information dictionary the test hands to the page.
class ReportFixture : public analysestest::ManagersFixture {
 protected:
  void SetUp() override {
    analysestest::ManagersFixture::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    reports = dynamic_cast<KvCReportsManager*>(db->reportsManager());
    ASSERT_TRUE(reports);
    report = reports->addNewReportToAnalysesList(nullptr);
    ASSERT_TRUE(report);
    report->setReport_type(0);
    report->setCurrency(QStringLiteral("EUR"));
    page = std::make_unique<KvReportMainView>(QRectF(0, 0, 500, 400));
    page->setReportInfoDictSourceForTesting([this](KvCDReport*) { return info; });
  }
  void TearDown() override {
    page.reset();
    analysestest::ManagersFixture::TearDown();
  }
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
