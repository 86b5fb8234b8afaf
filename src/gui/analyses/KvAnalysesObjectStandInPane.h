#pragma once

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include "KvAnalysesContentPaneProtocol.h"
#include "KvView.h"
#include "KvViewDelegateProtocol.h"

class KvCChartsManager;
class KvCDAnalyserObject;
class KvCDChart;
class KvCDReport;
class KvCReportsManager;
class KvLabel;

// The least pane of a chart or a report, shown until their own panes exist: the object's kind and
// name over a line saying that its pane is not built yet. It takes the calls the section and the
// list make on a chart or report pane and records their names in order (for the views that
// follow them). Object and managers are not owned. Main thread only.
class KvAnalysesObjectStandInPane : public KvAnalysesContentPaneProtocol,
                                    public KvViewDelegateProtocol {
 public:
  enum class Kind { Chart, Report };
  explicit KvAnalysesObjectStandInPane(Kind kind);
  ~KvAnalysesObjectStandInPane() override;
  KvAnalysesObjectStandInPane(const KvAnalysesObjectStandInPane&) = delete;
  KvAnalysesObjectStandInPane& operator=(const KvAnalysesObjectStandInPane&) = delete;

  Kind kind() const { return kind_; }
  // The calls received, by their names ("loadGui", "setChart:", "showChartSettings:", …).
  const QStringList& calls() const { return calls_; }

  // ---- KvAnalysesContentPaneProtocol
  void loadGui() override;
  void addToContainerView(QWidget* container) override;
  void removeFromSuperView() override;
  void unloadGui() override;
  QString titleOfPane() const override;

  // ---- The chart pane's calls
  void setChartMgr(KvCChartsManager* manager);
  void setChart(KvCDChart* chart);
  void showChartSettings(QObject* sender);
  void showChartSettingsWithArrowDirection(QObject* sender, int arrowDirection);
  // ---- The report pane's calls
  void setReportMgr(KvCReportsManager* manager);
  void setReport(KvCDReport* report);
  void showReportSettings(QObject* sender);
  void showReportSettingsWithArrowDirection(QObject* sender, int arrowDirection);

  KvCDAnalyserObject* object() const { return object_; }
  KvCChartsManager* chartMgr() const { return chartMgr_; }
  KvCReportsManager* reportMgr() const { return reportMgr_; }
  KvView* contentView() const { return contentView_.data(); }
  KvLabel* titleLabel() const { return titleLabel_; }

  // ---- KvViewDelegateProtocol
  void viewFrameDidChangeFrame(KvView& view, const QRectF& frame) override;

 private:
  void showObject();
  void layoutContent();

  Kind kind_;
  QStringList calls_;
  KvCDAnalyserObject* object_ = nullptr;
  KvCChartsManager* chartMgr_ = nullptr;
  KvCReportsManager* reportMgr_ = nullptr;
  QPointer<KvView> contentView_;
  KvLabel* titleLabel_ = nullptr;
  KvLabel* hintLabel_ = nullptr;
};
