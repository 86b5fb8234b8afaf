#include "KvDatabaseMergeQuestionStockBuyCell.h"

#include "KvCCurrencyManager.h"
#include "KvCDateFormatter.h"
#include "KvDescriptionTitleView.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionStockBuyCell::KvDatabaseMergeQuestionStockBuyCell(const QRectF& frame,
                                                                         int presentationStyle,
                                                                         QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  rows_ = {makeTitleRow("_DATE", 2, 1), makeTitleRow("_STOCK_BUY_SALE", 2, 1),
           makeTitleRow("_STOCK_AMOUNT", 2, 1), makeTitleRow("_STOCK_PRICE_PER_SHARE", 2, 1),
           makeTitleRow("_STOCK_NAME", 2, 1)};
}

void KvDatabaseMergeQuestionStockBuyCell::setStockBuyObject(const QVariant& object, const QString&,
                                                            const std::optional<QVariantMap>&,
                                                            bool asContextCell) {
  cleanUpForReuse();
  setRepresentingObject(object);
  setIsContextCell(asContextCell);
  if (const auto date = R::date(object, QStringLiteral("date")))
    if (const KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter())
      setTitleRow(rows_[0], formatter->stringFromDate(*date));
  if (const auto sale = R::boolean(object, QStringLiteral("is_sale")))
    setTitleRow(rows_[1], *sale ? kvp::tr("_STOCK_SALE") : kvp::tr("_STOCK_BUY"));
  if (const auto quantity = R::integer(object, QStringLiteral("quantity")))
    setTitleRow(rows_[2], QString::number(*quantity));
  if (const auto price = R::decimal(object, QStringLiteral("price")))
    setTitleRow(rows_[3], KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(
                              *price, nullptr));
  if (const auto stock = R::relation(object, QStringLiteral("stock"))) {
    const QString name = R::text(QVariant(*stock), QStringLiteral("name")).value_or(QString());
    setTitleRow(rows_[4], name.isEmpty() ? kvp::tr("_STOCKS_UNNAMED_STOCK") : name);
  }
  layoutSubviews();
}

void KvDatabaseMergeQuestionStockBuyCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  for (KvDescriptionTitleView* row : rows_) setTitleRow(row, QString());
}

std::optional<double> KvDatabaseMergeQuestionStockBuyCell::neededHeightForWidth(double x) const {
  double h = 20;
  for (KvDescriptionTitleView* row : rows_)
    if (isRowShown(row)) h += rowHeight(row, x - 40) + 5;
  return h;
}

void KvDatabaseMergeQuestionStockBuyCell::layoutSubviews() {
  const double width = bounds().width();
  scrollView()->setFrame(bounds());
  double y = 20;
  for (KvDescriptionTitleView* row : rows_)
    if (isRowShown(row)) y += placeRow(row, 20, y, width - 40) + 5;
  scrollView()->setScrollableContentSize(QSizeF(width, y));
  showHighlightLayerForObject(nullptr);
}
