/*
 * Shows a report's total, its counts and its average per day as six label-value rows whose wording
 * depends on the report type. The constructor picks the labels, updateViewData turns the info map
 * into value strings, and rows() pairs both for drawing. For type 5 the sign of the total decides
 * between profit and loss wording, so two of its labels are set again on each update with data.
 * The per-day figure is derived from the total after its sign has been adjusted, which keeps both
 * amounts in step with their labels.
 */
#include "KvReportOverviewSubview.h"

#include "Decimal.h"
#include "KvCCurrencyManager.h"
#include "KvCDReport.h"
#include "KvCNumberFormatter.h"
#include "KvReportGeneralContentSubview.h"
#include "KvReportPeriodDays.h"
#include "Localization.h"

#include <QtGui/QPainter>

namespace {

QString label(const char* key) { return QStringLiteral("%1:").arg(kvp::tr(key)); }

// "4" or "4 (1 neutral)": a neutral count appears only when it is above zero.
QString countText(const QVariantMap& info, const char* countKey, const char* neutralKey) {
  const QVariant count = info.value(QString::fromLatin1(countKey));
  const QVariant neutral = info.value(QString::fromLatin1(neutralKey));
  // Without the main count the neutral count is ignored as well, and the row shows a plain 0.
  if (!count.isValid()) return QStringLiteral("0");
  const QString text = QString::number(count.toULongLong());
  if (neutral.isValid() && neutral.toULongLong() > 0) {
    return QStringLiteral("%1 %2").arg(text,
                                       kvp::tr("_REPORT_NEUTRAL_VALUE").arg(neutral.toULongLong()));
  }
  return text;
}

}  // namespace

KvReportOverviewSubview::KvReportOverviewSubview(const QRectF& frame, KvCDReport* report)
    : KvReportGeneralOverviewSubview(frame, report) {
  // A missing report counts as type 0 and so takes the expenses wording of the default case.
  const int type = report ? report->report_type() : 0;
  num_entries_desc_string = label("_REPORT_NUM_OF_FOUND_ENTRIES");
  switch (type) {
    case 1:
      sum_desc_string = label("_REPORT_TOTAL_SUM_INCOME");
      num_cats_desc_string = label("_REPORT_NUM_OF_FOUND_CATS");
      num_tags_desc_string = label("_REPORT_NUM_OF_FOUND_TAGS");
      num_remittees_desc_string = label("_REPORT_NUM_OF_FOUND_PAYER");
      daily_value_desc_string = label("_REPORT_DAILY_INCOME");
      break;
    case 3:
      sum_desc_string = label("_REPORT_TOTAL_PROFIT");
      num_cats_desc_string = label("_REPORT_NUM_OF_FOUND_PROFIT_CATS");
      num_tags_desc_string = label("_REPORT_NUM_OF_FOUND_PROFIT_TAGS");
      num_remittees_desc_string = label("_REPORT_NUM_OF_FOUND_PROFIT_PAYER");
      daily_value_desc_string = label("_REPORT_DAILY_PROFIT");
      break;
    case 4:
      sum_desc_string = label("_REPORT_TOTAL_LOSS");
      num_cats_desc_string = label("_REPORT_NUM_OF_FOUND_LOSS_CATS");
      num_tags_desc_string = label("_REPORT_NUM_OF_FOUND_LOSS_TAGS");
      num_remittees_desc_string = label("_REPORT_NUM_OF_FOUND_LOSS_PAYER");
      daily_value_desc_string = label("_REPORT_DAILY_LOSS");
      break;
    case 5:
      num_cats_desc_string = label("_REPORT_NUM_OF_FOUND_CATS");
      num_tags_desc_string = label("_REPORT_NUM_OF_FOUND_TAGS");
      num_remittees_desc_string = label("_REPORT_NUM_OF_FOUND_REMITTEES_PAYER");
      // The sign is not known before the data arrives, so the block starts with profit wording and
      // updateViewData corrects it.
      setLabelsForTotalSign(false);
      break;
    default:
      sum_desc_string = label("_REPORT_TOTAL_SUM_EXPENSES");
      num_cats_desc_string = label("_REPORT_NUM_OF_FOUND_CATS");
      num_tags_desc_string = label("_REPORT_NUM_OF_FOUND_TAGS");
      num_remittees_desc_string = label("_REPORT_NUM_OF_FOUND_REMITTEES");
      daily_value_desc_string = label("_REPORT_DAILY_EXPENSES");
      break;
  }
}

KvReportOverviewSubview::~KvReportOverviewSubview() = default;

// Both labels change together, since the total and the per-day value share one sign.
void KvReportOverviewSubview::setLabelsForTotalSign(bool negative) {
  sum_desc_string = label(negative ? "_REPORT_TOTAL_SUM_LOSS" : "_REPORT_TOTAL_SUM_PROFIT");
  daily_value_desc_string = label(negative ? "_REPORT_DAILY_LOSS" : "_REPORT_DAILY_PROFIT");
}

void KvReportOverviewSubview::updateViewData() {
  // Without data the strings of the previous update stay as they are.
  if (!hasReportData()) return;
  const QVariantMap info = reportInfoDict();
  const QString code = report_ ? report_->currency() : QString();
  const auto currency = KvCCurrencyManager::sharedCurrencyForIsoCode(code);
  const QVariant totalValue = info.value(QStringLiteral("sumOfAllEntries"));
  // Three cases are kept apart: a missing total counts as zero, a Decimal is taken over, and a
  // value of another type leaves the optional empty. NaN is then treated like the last case.
  std::optional<kvp::Decimal> total = kvp::Decimal();
  if (totalValue.isValid()) {
    total = totalValue.canConvert<kvp::Decimal>() ? std::optional(totalValue.value<kvp::Decimal>())
                                                  : std::nullopt;
  }
  if (total && total->isNaN()) total.reset();
  const int type = report_ ? report_->report_type() : 0;
  // Zero and an unusable total both count as not negative, so type 5 shows them with profit
  // wording.
  const bool negative = total && total->sign() < 0;
  if (type == 5) setLabelsForTotalSign(negative);
  // The label already says loss, so the amount is shown without its minus: a type 5 total of -250
  // becomes 250 under the loss label. Type 4 is negated whatever its sign, so a positive total
  // there appears as a negative loss.
  if (total && (type == 4 || (type == 5 && negative))) *total = total->negated();
  sumOfAllEntriesString = KvReportGeneralContentSubview::amountText(total, currency.get());
  const QVariant entries = info.value(QStringLiteral("numOfAllEntries"));
  numOfAllEntriesString =
      entries.isValid() ? QString::number(entries.toULongLong()) : QStringLiteral("0");
  numOfDifferentCatsString = countText(info, "numOfDifferentCats", "numOfNeutralCats");
  numOfDifferentTagsString = countText(info, "numOfDifferentTags", "numOfNeutralTags");
  numOfDifferentRemitteesString =
      countText(info, "numberOfDifferentRemittees", "numOfNeutralRemittees");
  std::optional<kvp::Decimal> perDay;
  // An unusable total leaves perDay empty too, so amountText gets the same kind of input for both
  // rows. Otherwise the adjusted total is divided: 250 over 10 days gives 25.
  if (total) {
    const qint64 days = report_ ? KvReportPeriodDays::calendarDaysOfReport(*report_) : 0;
    perDay = KvReportPeriodDays::perDayValue(*total, days);
  }
  dailyExpensesString = KvReportGeneralContentSubview::amountText(perDay, currency.get());
}

double KvReportOverviewSubview::neededReportViewHeightForWidth(double /*width*/) {
  resetBreakLinePositions();
  // The sample combines a tall letter with one that has a descender; the height comes from the
  // font metrics, not from the letters themselves.
  const float h = float(normalAttributes.heightOf(QStringLiteral("Wj")));
  // Six lines, the five gaps between them, and a margin of 10 above and below. No cut positions
  // are registered, as the block offers no place to split it.
  return double(10.0f + 6.0f * h + 5.0f * float(lineDistance) + 10.0f);
}

// The pairs are built anew on each call, so they reflect the current labels and values; their
// order is the order on the page.
QList<QPair<QString, QString>> KvReportOverviewSubview::rows() const {
  return {{sum_desc_string, sumOfAllEntriesString},
          {num_entries_desc_string, numOfAllEntriesString},
          {num_cats_desc_string, numOfDifferentCatsString},
          {num_tags_desc_string, numOfDifferentTagsString},
          {num_remittees_desc_string, numOfDifferentRemitteesString},
          {daily_value_desc_string, dailyExpensesString}};
}

void KvReportOverviewSubview::drawRect(QPainter& painter, const QRectF& dirty) {
  drawLabelValueRows(painter, rows(), true, dirty);
}
