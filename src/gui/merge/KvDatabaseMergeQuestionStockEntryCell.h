#pragma once

#include <QtCore/QList>

#include "KvDatabaseMergeQuestionCell.h"

class KvDescriptionTitleView;

// Shows one day's price record of a stock: date, opening, closing, low and high price, volume and
// the stock's name, one row per value that is there. Outlines nothing. Main thread only.
class KvDatabaseMergeQuestionStockEntryCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionStockEntryCell(const QRectF& frame = QRectF(),
                                                 int presentationStyle = 0,
                                                 QWidget* parent = nullptr);

  void setStockEntryObject(const QVariant& object, const QString& property,
                           const std::optional<QVariantMap>& userInfo, bool asContextCell = false);

  const QList<KvDescriptionTitleView*>& rows() const { return rows_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  QList<KvDescriptionTitleView*> rows_;  // in placing order
};
