/*
 * Shows a fixed table of balance figures as label–value rows. The constructor creates one row per
 * table line with its label, updateViewData fills in the values by index, and drawRect passes the
 * rows on to the base class. Rows and table must therefore keep the same order and length.
 */
#include "KvReportOverviewBalanceSubview.h"

#include "KvCDReport.h"
#include "Localization.h"

namespace {

struct Line {
  const char* label;
  // A null key marks the row that shows the entry count instead of an amount.
  const char* key;
};
constexpr Line kLines[] = {
    {"_REPORT_START_BALANCE", "startBalance"},    {"_REPORT_END_BALANCE", "endBalance"},
    {"_REPORT_DIFF_AMOUNT", "diffValue"},         {"_REPORT_NUM_OF_FOUND_ENTRIES", nullptr},
    {"_REPORT_MAX_END_BALANCE", "maxEndBalance"}, {"_REPORT_MIN_END_BALANCE", "minEndBalance"},
    {"_REPORT_AVG_END_BALANCE", "avgEndBalance"}, {"_REPORT_AVG_DIFF", "avgDiffValue"},
};

}  // namespace

KvReportOverviewBalanceSubview::KvReportOverviewBalanceSubview(const QRectF& frame,
                                                               KvCDReport* report)
    : KvReportGeneralOverviewSubview(frame, report) {
  for (const Line& line : kLines)
    rows_.append({QStringLiteral("%1:").arg(kvp::tr(line.label)), QString()});
}

KvReportOverviewBalanceSubview::~KvReportOverviewBalanceSubview() = default;

void KvReportOverviewBalanceSubview::updateViewData() {
  // Without a data source the previous values stay.
  if (!hasReportData()) return;
  const QVariantMap info = reportInfoDict();
  const QString currency = report_ ? report_->currency() : QString();
  for (qsizetype i = 0; i < rows_.size(); ++i) {
    if (kLines[i].key) {
      rows_[i].second = amountOfKey(info, kLines[i].key, currency);
    } else {
      const QVariant count = info.value(QStringLiteral("numOfAllEntries"));
      rows_[i].second = QString::number(count.isValid() ? count.toULongLong() : 0);
    }
  }
}

double KvReportOverviewBalanceSubview::neededReportViewHeightForWidth(double /*width*/) {
  resetBreakLinePositions();
  const float h = float(lineHeight());
  const float d = float(lineDistance);
  // Eight rows make seven steps plus a last line between two margins of 10: with h 14 and d 2 that
  // is 10 + 112 + 14 + 10 = 146. A new table line needs the 7 raised.
  return double(10.0f + 7.0f * (h + d) + h + 10.0f);
}

void KvReportOverviewBalanceSubview::drawRect(QPainter& painter, const QRectF& dirty) {
  drawLabelValueRows(painter, rows_, false, dirty);
}
