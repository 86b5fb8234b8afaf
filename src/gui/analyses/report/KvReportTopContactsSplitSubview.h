#pragma once

#include "KvReportTopSplitSubview.h"

// The split top contacts: payers on the left, payees on the right; every right row may end a
// page.
class KvReportTopContactsSplitSubview : public KvReportTopSplitSubview {
 public:
  KvReportTopContactsSplitSubview(const QRectF& frame, KvCDReport* report, bool profitLossMode);

 protected:
  std::optional<QList<Row>> rowsOfInfo(const QVariantMap& info, const QString& key) const override;
  SideTexts textsForSide(bool rightSide) const override;
};
