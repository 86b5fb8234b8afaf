/*
 * Supplies the value rows for a purchase or sale of shares to the shared record cell. The order of
 * the three captions in the constructor fixes the indexes 0 to 2 that fillValueRows() writes to.
 * setStockBuyObject() hands over to showRecord(), which clears the rows, calls back into
 * fillValueRows() and then lays out.
 */
#include "KvDatabaseMergeQuestionStockBuyCell.h"

#include "KvCCurrencyManager.h"
#include "KvMergeObjectReader.h"
#include "Localization.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionStockBuyCell::KvDatabaseMergeQuestionStockBuyCell(const QRectF& frame,
                                                                         int presentationStyle,
                                                                         QWidget* parent)
    : KvDatabaseMergeQuestionStockRecordCell(
          frame, presentationStyle, parent,
          {"_STOCK_BUY_SALE", "_STOCK_AMOUNT", "_STOCK_PRICE_PER_SHARE"}) {}

void KvDatabaseMergeQuestionStockBuyCell::setStockBuyObject(const QVariant& object, const QString&,
                                                            const std::optional<QVariantMap>&,
                                                            bool asContextCell) {
  showRecord(object, asContextCell);
}

void KvDatabaseMergeQuestionStockBuyCell::fillValueRows(const QVariant& object) {
  // The condition tests whether the flag is there, not its value, so a stored false still fills
  // the row, with the buy text.
  if (const auto sale = R::boolean(object, QStringLiteral("is_sale")))
    setTitleRow(valueRow(0), *sale ? kvp::tr("_STOCK_SALE") : kvp::tr("_STOCK_BUY"));
  if (const auto quantity = R::integer(object, QStringLiteral("quantity")))
    setTitleRow(valueRow(1), QString::number(*quantity));
  if (const auto price = R::decimal(object, QStringLiteral("price")))
    setTitleRow(
        valueRow(2),
        KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(*price, nullptr));
}
