/*
 * Supplies the single top list with categories: the constructor names the dictionary keys,
 * rowsOfInfo converts the stored statistics to plain rows, and the base measures and draws them.
 */
#include "KvReportTopCategoriesSubview.h"

#include "KvCDCategory.h"
#include "KvCategoryStatsHolderObject.h"
#include "Localization.h"

// The keys are positional, so their order must follow the fields of Keys. The closing true
// switches the share column on.
KvReportTopCategoriesSubview::KvReportTopCategoriesSubview(const QRectF& frame, KvCDReport* report)
    : KvReportTopListSubview(
          frame, report,
          {"topCatsArray", "numOfRemainderCats", "sumOfRemainderCats", "numOfRemainderEntries",
           "percentOfRemainderEntries", "numOfEntriesWithoutCat", "sumOfEntriesWithoutCat",
           "percentOfEntriesWithoutCat", "top_cats_count"},
          true) {}

std::optional<QList<KvReportTopListSubview::Row>> KvReportTopCategoriesSubview::rowsOfInfo(
    const QVariantMap& info) const {
  // The base leaves reading the list to this method, so this key has to stay equal to the first
  // one given to the constructor.
  const QVariant value = info.value(QStringLiteral("topCatsArray"));
  if (!value.isValid()) return std::nullopt;
  QList<Row> rows;
  for (const auto& r : value.value<KvCategoryStatsRows>()) {
    QString name = r->original_category ? r->original_category->name() : QString();
    if (name.isEmpty()) name = kvp::tr("_CATEGORY_WITHOUT_TITLE");
    rows.append({name, r->numberOfEntries, r->sum, r->percent});
  }
  return rows;
}

KvReportTopListSubview::Texts KvReportTopCategoriesSubview::textsForReport() const {
  // The first text stays an untranslated key, because the base looks it up together with the top
  // count.
  return {"_REPORT_TOP_X_CATS", kvp::tr("_REPORT_TOPCATS_NAME"),
          kvp::tr("_REPORT_TOPCATS_ONE_MORE_CAT"), kvp::tr("_REPORT_TOPCATS_MORE_CATS"),
          kvp::tr("_REPORT_TOPCATS_NO_CAT")};
}
