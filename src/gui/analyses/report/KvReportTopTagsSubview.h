#pragma once

#include "KvReportTopListSubview.h"

// The top tags of an expenses, income, profit or loss report; the share column is optional.
class KvReportTopTagsSubview : public KvReportTopListSubview {
 public:
  KvReportTopTagsSubview(const QRectF& frame, KvCDReport* report, bool displayPercent);

 protected:
  std::optional<QList<Row>> rowsOfInfo(const QVariantMap& info) const override;
  Texts textsForReport() const override;
};
