#pragma once

#include "KvReportTopListSubview.h"

// The top categories of an expenses, income, profit or loss report.
class KvReportTopCategoriesSubview : public KvReportTopListSubview {
 public:
  KvReportTopCategoriesSubview(const QRectF& frame, KvCDReport* report);

 protected:
  std::optional<QList<Row>> rowsOfInfo(const QVariantMap& info) const override;
  Texts textsForReport() const override;
};
