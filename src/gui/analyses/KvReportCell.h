#pragma once

#include "KvAnalysesListCell.h"
#include "KvCReportsGuiProtocol.h"

class KvCReportsManager;
class KvCDReport;

// The list cell of a report: the icon of its report type and its period on the second line.
// Listens to the reports manager while on screen (see KvAnalysesListCell). Main thread only.
class KvReportCell : public KvAnalysesListCell, public KvCReportsGuiProtocol {
 public:
  explicit KvReportCell(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvReportCell() override;

  // The icon of a report type: 0 expenses … 5 profit and loss, any other value the balances.
  static QString svgNameForReportType(qint64 type);

  KvCDReport* report() const { return report_; }
  // Updates only for another report.
  void setReport(KvCDReport* report);
  KvCReportsManager* reportsManager() const { return reportsMgr_; }
  void setReportsManager(KvCReportsManager* manager);
  KvCDAnalyserListObject* representedObject() const override;
  void updateFromReport();
  void updateFromObject() override { updateFromReport(); }

  // ---- KvCReportsGuiProtocol
  void updateReportKeyPath(KvCDReport* report, const QString& keyPath) override;
  void reportManagerWillDeallocate(KvCReportsManager* manager) override;

 protected:
  bool hasManager() const override { return reportsMgr_ != nullptr; }
  void listenToManager(bool on) override;

 private:
  KvCDReport* report_ = nullptr;
  KvCReportsManager* reportsMgr_ = nullptr;
};
