#pragma once

#include "KvDatabaseMergeQuestionStockRecordCell.h"

// Shows a buy or sale of shares: date, buy or sale, quantity, price per share and the stock's name,
// one row per value that is there. Outlines nothing. Main thread only.
class KvDatabaseMergeQuestionStockBuyCell : public KvDatabaseMergeQuestionStockRecordCell {
 public:
  explicit KvDatabaseMergeQuestionStockBuyCell(const QRectF& frame = QRectF(),
                                               int presentationStyle = 0,
                                               QWidget* parent = nullptr);

  void setStockBuyObject(const QVariant& object, const QString& property,
                         const std::optional<QVariantMap>& userInfo, bool asContextCell = false);

 protected:
  void fillValueRows(const QVariant& object) override;
};
