/*
 * Supplies the two-sided top list with contacts. The base calls rowsOfInfo and textsForSide for
 * the left and then the right side while it updates its data, and keeps the results for measuring
 * and drawing.
 */
#include "KvReportTopContactsSplitSubview.h"

#include "KvCContactsStatsHolderObject.h"
#include "Localization.h"

// Only left keys are listed; the base derives the right ones by replacing "Left", so a key must
// contain that exact word to differ between the sides. The closing true lets the right side record
// a break position after each row, even beside rows of the left column.
KvReportTopContactsSplitSubview::KvReportTopContactsSplitSubview(const QRectF& frame,
                                                                 KvCDReport* report,
                                                                 bool profitLossMode)
    : KvReportTopSplitSubview(
          frame, report, profitLossMode,
          {"topLeftRemitteesArray", "sumOfAllLeftRemittees", "numOfRemainderLeftRemittees",
           "numOfRemainderLeftRemitteeEntries", "sumOfRemainderLeftRemittees",
           "percentOfRemainderLeftRemitteeEntries", "numOfLeftEntriesWithoutRemittees",
           "sumOfLeftEntriesWithoutRemittee", "percentOfLeftEntriesWithoutRemittee",
           "top_contacts_count", "_REPORT_TOP_X_PAYERS_REMITTEES"},
          true) {}

std::optional<QList<KvReportTopSplitSubview::Row>> KvReportTopContactsSplitSubview::rowsOfInfo(
    const QVariantMap& info, const QString& key) const {
  const QVariant value = info.value(key);
  if (!value.isValid()) return std::nullopt;
  QList<Row> rows;
  // Names are taken as displayName returns them, with no placeholder put in here.
  for (const auto& r : value.value<KvCContactsStatsRows>())
    rows.append({r->displayName(), r->numberOfEntries, r->sum, r->percent});
  return rows;
}

KvReportTopSplitSubview::SideTexts KvReportTopContactsSplitSubview::textsForSide(
    bool rightSide) const {
  // The sides differ in all their texts, not just the title: the right speaks of remittees, the
  // left of payers. The profit and loss mode changes the title alone.
  if (rightSide) {
    return {kvp::tr(isProfitLossMode() ? "_REPORT_LOSS_REMITTEES" : "_REPORT_EXPENSES_REMITTEES"),
            kvp::tr("_REPORT_TOPREMITTEES_NAME"), kvp::tr("_REPORT_TOPREMITTEES_ONE_MORE_REMITTEE"),
            kvp::tr("_REPORT_TOPREMITTEES_MORE_REMITTEES"),
            kvp::tr("_REPORT_TOPREMITTEES_NO_REMITTEE")};
  }
  return {kvp::tr(isProfitLossMode() ? "_REPORT_PROFIT_PAYER" : "_REPORT_INCOME_PAYER"),
          kvp::tr("_REPORT_TOPPAYER_NAME"), kvp::tr("_REPORT_TOPPAYER_ONE_MORE_PAYER"),
          kvp::tr("_REPORT_TOPPAYER_MORE_PAYER"), kvp::tr("_REPORT_TOPPAYER_NO_PAYER")};
}
