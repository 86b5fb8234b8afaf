/*
 * Fills and lays out a merge cell for one reconcile object. setReconcileObject turns the raw
 * values into three captioned rows, notes which row the differing property belongs to, and ends
 * with layoutSubviews, which stacks the icon and rows as one centred block. neededHeightForWidth
 * answers from the texts set last, so it is meaningful only after the object is set, and its
 * constant must stay in step with the spacing used in layoutSubviews.
 */
#include "KvDatabaseMergeQuestionReconcileCell.h"

#include <cmath>

#include "KvCCurrencyManager.h"
#include "KvDescriptionTitleView.h"
#include "KvHelper.h"
#include "KvImageView.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"
#include "SVGData.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionReconcileCell::KvDatabaseMergeQuestionReconcileCell(const QRectF& frame,
                                                                           int presentationStyle,
                                                                           QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  imageView_ = makeRow<KvImageView>(QRectF(0, 0, 10, 10));
  startView_ = makeTitleRow("_RECONCILE_START_BALANCE_TITLE", 2, 1);
  endView_ = makeTitleRow("_RECONCILE_END_BALANCE_TITLE", 2, 1);
  periodView_ = makeTitleRow("_REPORT_PERIOD_NAME", 2, 1);
  // The balance captions end with a colon in the tables; the rows show none.
  for (KvDescriptionTitleView* row : {startView_, endView_})
    row->setDescription(row->description().remove(QLatin1Char(':')));
  showRow(imageView_);
}

QString KvDatabaseMergeQuestionReconcileCell::reconcilePeriodDescriptionFromStartDateEndDate(
    const std::optional<QDateTime>& start, const std::optional<QDateTime>& end) {
  // Dereferencing an empty optional is undefined, so both dates are checked first; a single known
  // date gives no period text.
  if (!start || !end) return QString();
  return KvHelper::helper()->periodDescriptionForDate1Date2(*start, *end);
}

void KvDatabaseMergeQuestionReconcileCell::setReconcileObject(const QVariant& reconcile,
                                                              const QString& property,
                                                              const std::optional<QVariantMap>&,
                                                              bool asContextCell) {
  setRepresentingObject(reconcile);
  setIsContextCell(asContextCell);
  std::shared_ptr<SVGData> svg =
      KvDatabaseMergeQuestionCell::svgNamed(QStringLiteral("reconcile_reconciled.svg"));
  // The black tint goes on a copy, so the object handed out by svgNamed keeps its own colour for
  // other users.
  if (svg) {
    svg = svg->copyWithZone();
    svg->setMainColor(KvColor::blackColor().cgColor());
  }
  imageView_->setSvgData(svg);
  auto amount = [&reconcile](const char* key) {
    const auto value = R::decimal(reconcile, QLatin1String(key));
    return value ? KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(*value,
                                                                                           nullptr)
                 : QString();
  };
  setTitleRow(startView_, amount("start_balance"));
  setTitleRow(endView_, amount("end_balance"));
  setTitleRow(periodView_, reconcilePeriodDescriptionFromStartDateEndDate(
                               R::date(reconcile, QStringLiteral("start_date")),
                               R::date(reconcile, QStringLiteral("end_date"))));
  QWidget* target = nullptr;
  // Both dates are drawn in the one period row, so a difference in either outlines that row. An
  // unlisted property leaves target null and nothing is outlined.
  if (property == QLatin1String("start_date") || property == QLatin1String("end_date"))
    target = periodView_;
  else if (property == QLatin1String("start_balance"))
    target = startView_;
  else if (property == QLatin1String("end_balance"))
    target = endView_;
  setObjectForBackgroundLayer(target);
  layoutSubviews();
}

void KvDatabaseMergeQuestionReconcileCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  for (KvDescriptionTitleView* row : {periodView_, startView_, endView_})
    setTitleRow(row, QString());
}

std::optional<double> KvDatabaseMergeQuestionReconcileCell::neededHeightForWidth(double x) const {
  const double w = x - 40;
  // The 104 is the 84 of icon and gaps counted in layoutSubviews plus 20, which leaves a margin of
  // 10 above and below the block.
  return rowHeight(periodView_, w) + rowHeight(startView_, w) + rowHeight(endView_, w) + 104;
}

void KvDatabaseMergeQuestionReconcileCell::layoutSubviews() {
  const double W = bounds().width(), H = bounds().height();
  const double w = W - 40;
  scrollView()->setFrame(bounds());
  // The constants add up to 84: icon 64, 10 below it, and two gaps of 5 between three rows. With
  // rows of 20 each, T is 144 and the needed height 164, so y0 is 10, the rows start at 84, 109
  // and 134, and the last ends at 154.
  const double T = rowHeight(periodView_, w) + 5 + rowHeight(startView_, w) + 5 +
                   rowHeight(endView_, w) + 5 + 69;
  const double y0 = std::ceil((H - T) / 2);
  double y = y0;
  if (isRowShown(imageView_)) {
    imageView_->setFrame(QRectF(std::ceil((w - 64) / 2) + 20, y0, 64, 64));
    y = y0 + 74;
  }
  for (KvDescriptionTitleView* row : {periodView_, startView_, endView_})
    if (isRowShown(row)) y += placeRow(row, 20, y, w) + 5;
  scrollView()->setScrollableContentSize(QSizeF(w, y));
  // A target row that is not on display is replaced by null, so no outline is drawn around a
  // hidden row.
  showHighlightLayerForObject(isRowShown(objectForBackgroundLayer()) ? objectForBackgroundLayer()
                                                                     : nullptr);
}
