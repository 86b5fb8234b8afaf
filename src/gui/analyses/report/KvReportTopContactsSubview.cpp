/*
 * Supplies the single top list with contacts. The rows come from one dictionary key whatever the
 * report type, while the type decides whether the texts speak of payers or remittees.
 */
#include "KvReportTopContactsSubview.h"

#include "KvCContactsStatsHolderObject.h"
#include "KvCDReport.h"
#include "Localization.h"

KvReportTopContactsSubview::KvReportTopContactsSubview(const QRectF& frame, KvCDReport* report)
    : KvReportTopListSubview(
          frame, report,
          {"topRemitteesArray", "numOfRemainderRemittees", "sumOfRemainderRemittees",
           "numOfRemainderRemitteeEntries", "percentOfRemainderRemitteeEntries",
           "numOfEntriesWithoutRemittee", "sumOfEntriesWithoutRemittee",
           "percentOfEntriesWithoutRemittee", "top_contacts_count"},
          true) {}

std::optional<QList<KvReportTopListSubview::Row>> KvReportTopContactsSubview::rowsOfInfo(
    const QVariantMap& info) const {
  // Has to match the first key of the constructor, since the base does not read the list itself.
  const QVariant value = info.value(QStringLiteral("topRemitteesArray"));
  if (!value.isValid()) return std::nullopt;
  QList<Row> rows;
  for (const auto& r : value.value<KvCContactsStatsRows>())
    rows.append({r->displayName(), r->numberOfEntries, r->sum, r->percent});
  return rows;
}

KvReportTopListSubview::Texts KvReportTopContactsSubview::textsForReport() const {
  // Without a report the type counts as 0 and falls through to the general remittee texts.
  const int type = report_ ? report_->report_type() : 0;
  const bool payers = type == 1 || type == 3;
  // Types 1 and 3 have their own payer titles, type 4 has its own remittee title, and all others
  // share the last one. For example, type 3 gives the title "_REPORT_TOP_X_WIN_PAYER" with the
  // same column and rest texts as type 1.
  const char* title = type == 1   ? "_REPORT_TOP_X_PAYER"
                      : type == 3 ? "_REPORT_TOP_X_WIN_PAYER"
                      : type == 4 ? "_REPORT_TOP_X_LOSS_REMITTEES"
                                  : "_REPORT_TOP_X_REMITTEES";
  if (payers) {
    return {title, kvp::tr("_REPORT_TOPPAYER_NAME"), kvp::tr("_REPORT_TOPPAYER_ONE_MORE_PAYER"),
            kvp::tr("_REPORT_TOPPAYER_MORE_PAYER"), kvp::tr("_REPORT_TOPPAYER_NO_PAYER")};
  }
  return {title, kvp::tr("_REPORT_TOPREMITTEES_NAME"),
          kvp::tr("_REPORT_TOPREMITTEES_ONE_MORE_REMITTEE"),
          kvp::tr("_REPORT_TOPREMITTEES_MORE_REMITTEES"),
          kvp::tr("_REPORT_TOPREMITTEES_NO_REMITTEE")};
}
