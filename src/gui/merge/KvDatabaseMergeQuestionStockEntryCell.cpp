/*
 * Supplies the value rows for a stock's daily record to the shared record cell. The constructor
 * passes five captions, and fillValueRows() fills the row below the date that belongs to each
 * value found. setStockEntryObject() only forwards to showRecord(), which does the clearing, the
 * date, the stock's name and the layout around that call.
 */
#include "KvDatabaseMergeQuestionStockEntryCell.h"

#include "KvCCurrencyManager.h"
#include "KvMergeObjectReader.h"

namespace R = KvMergeObjectReader;

KvDatabaseMergeQuestionStockEntryCell::KvDatabaseMergeQuestionStockEntryCell(const QRectF& frame,
                                                                             int presentationStyle,
                                                                             QWidget* parent)
    : KvDatabaseMergeQuestionStockRecordCell(
          frame, presentationStyle, parent,
          {"_STOCK_OPENING_PRICE", "_STOCK_CLOSING_PRICE", "_STOCK_LOW_PRICE", "_STOCK_HIGH_PRICE",
           "_STOCK_VOLUME"}) {}

void KvDatabaseMergeQuestionStockEntryCell::setStockEntryObject(const QVariant& object,
                                                                const QString&,
                                                                const std::optional<QVariantMap>&,
                                                                bool asContextCell) {
  showRecord(object, asContextCell);
}

void KvDatabaseMergeQuestionStockEntryCell::fillValueRows(const QVariant& object) {
  // The keys stand in the order of the constructor's captions, since one index picks both key and
  // row: close_amount has index 1 and lands in the row captioned _STOCK_CLOSING_PRICE.
  const char* amounts[] = {"open_amount", "close_amount", "low_amount", "high_amount", "volume"};
  // The bound must match the length of both lists; a missing amount leaves its row as the reset
  // left it.
  for (int i = 0; i < 5; ++i)
    if (const auto amount = R::decimal(object, QLatin1String(amounts[i])))
      setTitleRow(valueRow(i),
                  KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(*amount,
                                                                                          nullptr));
}
