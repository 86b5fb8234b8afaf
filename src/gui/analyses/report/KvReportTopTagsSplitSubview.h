#pragma once

#include "KvReportTopSplitSubview.h"

// The split top tags: no sum line and no share column.
class KvReportTopTagsSplitSubview : public KvReportTopSplitSubview {
 public:
  KvReportTopTagsSplitSubview(const QRectF& frame, KvCDReport* report, bool profitLossMode);

 protected:
  std::optional<QList<Row>> rowsOfInfo(const QVariantMap& info, const QString& key) const override;
  SideTexts textsForSide(bool rightSide) const override;
};
