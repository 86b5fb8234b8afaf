/*
 * Fills and draws eight label-value rows that set a report's income against its expenses. The
 * constructor appends the rows with empty values, and updateViewData later fills them from the
 * report's info map and the day count of its period. Until data has arrived the labels stand
 * alone. neededReportViewHeightForWidth works out the block's height from the same number of rows
 * and registers the places where a page may be cut.
 */
#include "KvReportOverviewIncomeExpensesSubview.h"

#include "Decimal.h"
#include "KvCCurrencyManager.h"
#include "KvCDReport.h"
#include "KvReportPeriodDays.h"
#include "Localization.h"

namespace {

// The order is fixed: updateViewData writes values to rows 0 to 7 by index, so a label inserted or
// moved here needs the same change there.
constexpr const char* kLabels[] = {
    "_REPORT_TOTAL_SUM_INCOME",
    "_REPORT_TOTAL_SUM_EXPENSES",
    "_REPORT_NUM_OF_FOUND_ENTRIES",
    "_REPORT_NUM_OF_FOUND_CATS_IN_OUT",
    "_REPORT_NUM_OF_FOUND_TAGS_IN_OUT",
    "_REPORT_NUM_OF_FOUND_REMITTEES_IN_OUT",
    "_REPORT_DAILY_INCOME",
    "_REPORT_DAILY_EXPENSES",
};

// A missing key yields an invalid QVariant, which converts to 0, so 3 income categories without an
// expenses key give "3 / 0".
QString pairText(const QVariantMap& info, const char* income, const char* expenses) {
  return QStringLiteral("%1 / %2")
      .arg(info.value(QString::fromLatin1(income)).toULongLong())
      .arg(info.value(QString::fromLatin1(expenses)).toULongLong());
}

// A missing or unconvertible value counts as zero, so the per-day rows still get a number to
// divide.
kvp::Decimal decimalOfKey(const QVariantMap& info, const char* key) {
  const QVariant value = info.value(QString::fromLatin1(key));
  if (!value.isValid() || !value.canConvert<kvp::Decimal>()) return {};
  return value.value<kvp::Decimal>();
}

}  // namespace

KvReportOverviewIncomeExpensesSubview::KvReportOverviewIncomeExpensesSubview(const QRectF& frame,
                                                                             KvCDReport* report)
    : KvReportGeneralOverviewSubview(frame, report) {
  for (const char* label : kLabels) rows_.append({QStringLiteral("%1:").arg(kvp::tr(label)), {}});
}

KvReportOverviewIncomeExpensesSubview::~KvReportOverviewIncomeExpensesSubview() = default;

void KvReportOverviewIncomeExpensesSubview::updateViewData() {
  if (!hasReportData()) return;
  const QVariantMap info = reportInfoDict();
  const QString currency = report_ ? report_->currency() : QString();
  // NaN leaves the cell empty instead of reaching the currency formatter.
  auto amount = [&](const kvp::Decimal& value) -> QString {
    if (value.isNaN()) return {};
    return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(value,
                                                                                       currency);
  };
  rows_[0].second = amountOfKey(info, "sumOfAllIncomeEntries", currency);
  rows_[1].second = amountOfKey(info, "sumOfAllExpensesEntries", currency);
  const QVariant count = info.value(QStringLiteral("numOfAllEntries"));
  rows_[2].second = QString::number(count.isValid() ? count.toULongLong() : 0);
  rows_[3].second = pairText(info, "numOfDifferentIncomeCats", "numOfDifferentExpensesCats");
  rows_[4].second = pairText(info, "numOfDifferentIncomeTags", "numOfDifferentExpensesTags");
  rows_[5].second =
      pairText(info, "numOfDifferentIncomeRemittees", "numOfDifferentExpensesRemittees");
  // Without a report the day count is 0, and perDayValue then returns zero rather than dividing.
  const qint64 days = report_ ? KvReportPeriodDays::calendarDaysOfReport(*report_) : 0;
  rows_[6].second =
      amount(KvReportPeriodDays::perDayValue(decimalOfKey(info, "sumOfAllIncomeEntries"), days));
  rows_[7].second =
      amount(KvReportPeriodDays::perDayValue(decimalOfKey(info, "sumOfAllExpensesEntries"), days));
}

double KvReportOverviewIncomeExpensesSubview::neededReportViewHeightForWidth(double /*width*/) {
  resetBreakLinePositions();
  const float h = float(lineHeight());
  const float d = float(lineDistance);
  // Each cut lies in the middle of the gap above rows 3, 4 and 5, counted from 0. With h = 14 and
  // d = 6, k = 3 gives 10 + 60 - 3 = 67, between row 2 ending at 64 and row 3 starting at 70.
  for (int k : {3, 4, 5}) appendBreakLinePosition(10.0f + float(k) * (h + d) - d / 2);
  // Eight rows have seven gaps: seven full steps, the last line without a gap, and a margin of 10
  // above and below.
  return double(10.0f + 7.0f * (h + d) + h + 10.0f);
}

void KvReportOverviewIncomeExpensesSubview::drawRect(QPainter& painter, const QRectF& dirty) {
  drawLabelValueRows(painter, rows_, false, dirty);
}
