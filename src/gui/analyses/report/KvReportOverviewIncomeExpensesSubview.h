#pragma once

#include "KvReportGeneralOverviewSubview.h"

// The overview block of income-and-expenses reports: both totals, the entries, the income and
// expenses counts of categories, tags and contacts, and both totals per day.
class KvReportOverviewIncomeExpensesSubview : public KvReportGeneralOverviewSubview {
 public:
  KvReportOverviewIncomeExpensesSubview(const QRectF& frame, KvCDReport* report);
  ~KvReportOverviewIncomeExpensesSubview() override;

  void updateViewData() override;
  double neededReportViewHeightForWidth(double width) override;
  const QList<QPair<QString, QString>>& rows() const { return rows_; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  QList<QPair<QString, QString>> rows_;
};
