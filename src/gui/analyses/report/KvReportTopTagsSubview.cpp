/*
 * Supplies a single ranked tag list with its data and wording, while the base class receives the
 * info keys and the choice of showing percentages. rowsOfInfo converts the stored tag statistics
 * into rows.
 */
#include "KvReportTopTagsSubview.h"

#include "KvCTagStatsHolderObject.h"
#include "Localization.h"

KvReportTopTagsSubview::KvReportTopTagsSubview(const QRectF& frame, KvCDReport* report,
                                               bool displayPercent)
    : KvReportTopListSubview(
          frame, report,
          {"topTagsArray", "numOfRemainderTags", "sumOfRemainderTags", "numOfRemainderTagEntries",
           "percentOfRemainderTagEntries", "numOfEntriesWithoutTag", "sumOfEntriesWithoutTag",
           "percentOfEntriesWithoutTag", "top_tags_count"},
          displayPercent) {}

std::optional<QList<KvReportTopListSubview::Row>> KvReportTopTagsSubview::rowsOfInfo(
    const QVariantMap& info) const {
  // The same key as the first one given to the base constructor; the two must change together.
  const QVariant value = info.value(QStringLiteral("topTagsArray"));
  // No value under the key is reported as absent, which differs from an empty list of tags.
  if (!value.isValid()) return std::nullopt;
  QList<Row> rows;
  for (const auto& r : value.value<KvCTagStatsRows>())
    rows.append({r->tag, r->numberOfEntries, r->sum, r->percent});
  return rows;
}

KvReportTopListSubview::Texts KvReportTopTagsSubview::textsForReport() const {
  // The first text is handed on as an untranslated key, the others are translated here.
  return {"_REPORT_TOP_X_TAGS", kvp::tr("_REPORT_TOPTAGS_NAME"),
          kvp::tr("_REPORT_TOPTAGS_ONE_MORE_TAG"), kvp::tr("_REPORT_TOPTAGS_MORE_TAGS"),
          kvp::tr("_REPORT_TOPTAGS_NO_TAG")};
}
