#pragma once

#include "KvReportGeneralOverviewSubview.h"

#include <QtCore/QPair>

// The overview block of expenses, income, profit, loss and profit-and-loss reports: the total,
// the number of entries, of categories, tags and contacts, and the average per day.
class KvReportOverviewSubview : public KvReportGeneralOverviewSubview {
 public:
  KvReportOverviewSubview(const QRectF& frame, KvCDReport* report);
  ~KvReportOverviewSubview() override;

  void updateViewData() override;
  double neededReportViewHeightForWidth(double width) override;

  // Label and value of each row: total, entries, categories, tags, contacts, per day.
  QList<QPair<QString, QString>> rows() const;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  void setLabelsForTotalSign(bool negative);

  QString sum_desc_string, sumOfAllEntriesString;
  QString num_entries_desc_string, numOfAllEntriesString;
  QString num_cats_desc_string, numOfDifferentCatsString;
  QString num_tags_desc_string, numOfDifferentTagsString;
  QString num_remittees_desc_string, numOfDifferentRemitteesString;
  QString daily_value_desc_string, dailyExpensesString;
};
