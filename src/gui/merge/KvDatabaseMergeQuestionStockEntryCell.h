#pragma once

#include "KvDatabaseMergeQuestionStockRecordCell.h"

// Shows one day's price record of a stock: date, opening, closing, low and high price, volume and
// the stock's name, one row per value that is there. Outlines nothing. Main thread only.
class KvDatabaseMergeQuestionStockEntryCell : public KvDatabaseMergeQuestionStockRecordCell {
 public:
  explicit KvDatabaseMergeQuestionStockEntryCell(const QRectF& frame = QRectF(),
                                                 int presentationStyle = 0,
                                                 QWidget* parent = nullptr);

  void setStockEntryObject(const QVariant& object, const QString& property,
                           const std::optional<QVariantMap>& userInfo, bool asContextCell = false);

 protected:
  void fillValueRows(const QVariant& object) override;
};
