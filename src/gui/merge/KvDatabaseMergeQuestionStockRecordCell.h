#pragma once

#include <QtCore/QList>

#include <initializer_list>

#include "KvDatabaseMergeQuestionCell.h"

class KvDescriptionTitleView;

// The base of the cells of a stock's records (a buy or sale, a day's prices): a column of
// description–value rows, the record's date first and its stock's name last, the record's own
// values between, one row per value that is there. Outlines nothing. Main thread only.
class KvDatabaseMergeQuestionStockRecordCell : public KvDatabaseMergeQuestionCell {
 public:
  // Every row in placing order.
  const QList<KvDescriptionTitleView*>& rows() const { return rows_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 protected:
  // The captions of the rows between date and stock name.
  KvDatabaseMergeQuestionStockRecordCell(const QRectF& frame, int presentationStyle,
                                         QWidget* parent,
                                         std::initializer_list<const char*> valueCaptionKeys);

  // Shows the record: date, the subclass's values, stock name, then lays out.
  void showRecord(const QVariant& object, bool asContextCell);
  // Fills the rows between date and stock name (valueRow(0) is the first of them).
  virtual void fillValueRows(const QVariant& object) = 0;
  KvDescriptionTitleView* valueRow(int index) const { return rows_.at(1 + index); }

 private:
  QList<KvDescriptionTitleView*> rows_;  // in placing order
};
