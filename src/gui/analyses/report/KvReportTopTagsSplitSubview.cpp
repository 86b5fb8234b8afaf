/*
 * Feeds a two-sided tag list whose layout and drawing belong to the base class. The constructor
 * hands over the keys of the report info, rowsOfInfo turns the tag statistics stored under such a
 * key into rows, and textsForSide chooses the titles by side and by report mode.
 */
#include "KvReportTopTagsSplitSubview.h"

#include "KvCTagStatsHolderObject.h"
#include "Localization.h"

// The keys are matched to the members of Keys by position, so a change of order there must be
// repeated here. The three null entries are total, restPercent and nonePercent.
KvReportTopTagsSplitSubview::KvReportTopTagsSplitSubview(const QRectF& frame, KvCDReport* report,
                                                         bool profitLossMode)
    : KvReportTopSplitSubview(
          frame, report, profitLossMode,
          {"topLeftTagsArray", nullptr, "numOfRemainderLeftTags", "numOfRemainderLeftTagEntries",
           "sumOfRemainderLeftTags", nullptr, "numOfLeftEntriesWithoutTag",
           "sumOfLeftEntriesWithoutTag", nullptr, "top_tags_count", "_REPORT_TOP_X_TAGS"},
          false) {}

std::optional<QList<KvReportTopSplitSubview::Row>> KvReportTopTagsSplitSubview::rowsOfInfo(
    const QVariantMap& info, const QString& key) const {
  const QVariant value = info.value(key);
  // A missing key gives no list at all, a stored but empty one gives an empty list, so the caller
  // can tell the two apart.
  if (!value.isValid()) return std::nullopt;
  QList<Row> rows;
  for (const auto& r : value.value<KvCTagStatsRows>())
    rows.append({r->tag, r->numberOfEntries, r->sum, r->percent});
  return rows;
}

KvReportTopSplitSubview::SideTexts KvReportTopTagsSplitSubview::textsForSide(bool rightSide) const {
  const char* title = rightSide
                          ? (isProfitLossMode() ? "_REPORT_LOSS_TAGS" : "_REPORT_EXPENSES_TAGS")
                          : (isProfitLossMode() ? "_REPORT_PROFIT_TAGS" : "_REPORT_INCOME_TAGS");
  return {kvp::tr(title), kvp::tr("_REPORT_TOPTAGS_NAME"), kvp::tr("_REPORT_TOPTAGS_ONE_MORE_TAG"),
          kvp::tr("_REPORT_TOPTAGS_MORE_TAGS"), kvp::tr("_REPORT_TOPTAGS_NO_TAG")};
}
