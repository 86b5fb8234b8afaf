#pragma once

#include "KvReportTopSplitSubview.h"

// The split top categories: income or profit on the left, expenses or loss on the right.
class KvReportTopCategoriesSplitSubview : public KvReportTopSplitSubview {
 public:
  KvReportTopCategoriesSplitSubview(const QRectF& frame, KvCDReport* report, bool profitLossMode);

 protected:
  std::optional<QList<Row>> rowsOfInfo(const QVariantMap& info, const QString& key) const override;
  SideTexts textsForSide(bool rightSide) const override;
};
