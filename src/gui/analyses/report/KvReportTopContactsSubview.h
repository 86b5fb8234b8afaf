#pragma once

#include "KvReportTopListSubview.h"

// The top contacts of an expenses, income, profit or loss report: payers for income and profit,
// remittees otherwise.
class KvReportTopContactsSubview : public KvReportTopListSubview {
 public:
  KvReportTopContactsSubview(const QRectF& frame, KvCDReport* report);

 protected:
  std::optional<QList<Row>> rowsOfInfo(const QVariantMap& info) const override;
  Texts textsForReport() const override;
};
