#include "KvDatabaseMergeQuestionStockEntryCell.h"

#include "KvCCurrencyManager.h"
#include "KvCDateFormatter.h"
#include "KvDescriptionTitleView.h"
#include "KvMergeObjectReader.h"
#include "KvScrollView.h"
#include "Localization.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionStockEntryCell::KvDatabaseMergeQuestionStockEntryCell(const QRectF& frame,
                                                                             int presentationStyle,
                                                                             QWidget* parent)
    : KvDatabaseMergeQuestionCell(frame, presentationStyle, parent) {
  makeScrollView();
  rows_ = {makeTitleRow("_DATE", 2, 1),
           makeTitleRow("_STOCK_OPENING_PRICE", 2, 1),
           makeTitleRow("_STOCK_CLOSING_PRICE", 2, 1),
           makeTitleRow("_STOCK_LOW_PRICE", 2, 1),
           makeTitleRow("_STOCK_HIGH_PRICE", 2, 1),
           makeTitleRow("_STOCK_VOLUME", 2, 1),
           makeTitleRow("_STOCK_NAME", 2, 1)};
}

void KvDatabaseMergeQuestionStockEntryCell::setStockEntryObject(const QVariant& object,
                                                                const QString&,
                                                                const std::optional<QVariantMap>&,
                                                                bool asContextCell) {
  cleanUpForReuse();
  setRepresentingObject(object);
  setIsContextCell(asContextCell);
  if (const auto date = R::date(object, QStringLiteral("date")))
    if (const KvCDateFormatter* formatter = KvCDateFormatter::standardDateFormatter())
      setTitleRow(rows_[0], formatter->stringFromDate(*date));
  const char* amounts[] = {"open_amount", "close_amount", "low_amount", "high_amount", "volume"};
  for (int i = 0; i < 5; ++i)
    if (const auto amount = R::decimal(object, QLatin1String(amounts[i])))
      setTitleRow(rows_[1 + i],
                  KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(*amount,
                                                                                          nullptr));
  if (const auto stock = R::relation(object, QStringLiteral("stock"))) {
    const QString name = R::text(QVariant(*stock), QStringLiteral("name")).value_or(QString());
    setTitleRow(rows_[6], name.isEmpty() ? kvp::tr("_STOCKS_UNNAMED_STOCK") : name);
  }
  layoutSubviews();
}

void KvDatabaseMergeQuestionStockEntryCell::cleanUpForReuse() {
  KvDatabaseMergeQuestionCell::cleanUpForReuse();
  for (KvDescriptionTitleView* row : rows_) setTitleRow(row, QString());
}

std::optional<double> KvDatabaseMergeQuestionStockEntryCell::neededHeightForWidth(double x) const {
  double h = 20;
  for (KvDescriptionTitleView* row : rows_)
    if (isRowShown(row)) h += rowHeight(row, x - 40) + 5;
  return h;
}

void KvDatabaseMergeQuestionStockEntryCell::layoutSubviews() {
  const double width = bounds().width();
  scrollView()->setFrame(bounds());
  double y = 20;
  for (KvDescriptionTitleView* row : rows_)
    if (isRowShown(row)) y += placeRow(row, 20, y, width - 40) + 5;
  scrollView()->setScrollableContentSize(QSizeF(width, y));
  showHighlightLayerForObject(nullptr);
}
