#pragma once

#include "KvReportGeneralOverviewSubview.h"

// The overview block of balance reports: start, end and difference, entries, highest, lowest and
// average end balance and the average difference. It is never split across pages.
class KvReportOverviewBalanceSubview : public KvReportGeneralOverviewSubview {
 public:
  KvReportOverviewBalanceSubview(const QRectF& frame, KvCDReport* report);
  ~KvReportOverviewBalanceSubview() override;

  void updateViewData() override;
  double neededReportViewHeightForWidth(double width) override;
  const QList<QPair<QString, QString>>& rows() const { return rows_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  QList<QPair<QString, QString>> rows_;
};
