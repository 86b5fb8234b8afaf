/*
 * Supplies the two-sided top list with categories. The base class asks for the rows once per side,
 * with the key already changed for that side, and for the texts of that side; layout and drawing
 * stay in the base.
 */
#include "KvReportTopCategoriesSplitSubview.h"

#include "KvCDCategory.h"
#include "KvCategoryStatsHolderObject.h"
#include "Localization.h"

// The keys are given for the left side; the base turns "Left" into "Right" for the other side, so
// "sumOfAllLeftCats" becomes "sumOfAllRightCats". The closing false limits page breaks of the
// right side to rows that end below the left column.
KvReportTopCategoriesSplitSubview::KvReportTopCategoriesSplitSubview(const QRectF& frame,
                                                                     KvCDReport* report,
                                                                     bool profitLossMode)
    : KvReportTopSplitSubview(
          frame, report, profitLossMode,
          {"topLeftCatsArray", "sumOfAllLeftCats", "numOfRemainderLeftCats",
           "numOfRemainderLeftEntries", "sumOfRemainderLeftCats", "percentOfRemainderLeftEntries",
           "numOfLeftEntriesWithoutCat", "sumOfLeftEntriesWithoutCat",
           "percentOfLeftEntriesWithoutCat", "top_cats_count", "_REPORT_TOP_X_CATS"},
          false) {}

std::optional<QList<KvReportTopSplitSubview::Row>> KvReportTopCategoriesSplitSubview::rowsOfInfo(
    const QVariantMap& info, const QString& key) const {
  const QVariant value = info.value(key);
  // An absent key differs from an empty list: without the list the base reserves no width for rank
  // numbers.
  if (!value.isValid()) return std::nullopt;
  QList<Row> rows;
  for (const auto& r : value.value<KvCategoryStatsRows>()) {
    QString name = r->original_category ? r->original_category->name() : QString();
    // A row without a category and one whose category has an empty name get the same placeholder.
    if (name.isEmpty()) name = kvp::tr("_CATEGORY_WITHOUT_TITLE");
    rows.append({name, r->numberOfEntries, r->sum, r->percent});
  }
  return rows;
}

KvReportTopSplitSubview::SideTexts KvReportTopCategoriesSplitSubview::textsForSide(
    bool rightSide) const {
  const char* title = rightSide
                          ? (isProfitLossMode() ? "_REPORT_LOSS_CATS" : "_REPORT_EXPENSES_CATS")
                          : (isProfitLossMode() ? "_REPORT_PROFIT_CATS" : "_REPORT_INCOME_CATS");
  return {kvp::tr(title), kvp::tr("_REPORT_TOPCATS_NAME"), kvp::tr("_REPORT_TOPCATS_ONE_MORE_CAT"),
          kvp::tr("_REPORT_TOPCATS_MORE_CATS"), kvp::tr("_REPORT_TOPCATS_NO_CAT")};
}
