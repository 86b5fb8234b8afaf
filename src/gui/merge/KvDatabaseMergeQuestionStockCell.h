#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvDescriptionTitleView;
class KvImageView;

// The three stock cells of a merge question. KvDatabaseMergeQuestionStockCell shows a stock:
// symbol, name, a rule, quote source, ticker symbol (online source), currency (manual source),
// colour marking and colour. None of the stock cells outlines a row. Main thread only.
class KvDatabaseMergeQuestionStockCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionStockCell(const QRectF& frame = QRectF(),
                                            int presentationStyle = 0, QWidget* parent = nullptr);

  void setStockObject(const QVariant& stock, const QString& property,
                      const std::optional<QVariantMap>& userInfo, bool asContextCell = false);

  KvLabel* nameLabel() const { return nameLabel_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  KvView* borderView_ = nullptr;
  KvImageView* imageView_ = nullptr;
  KvLabel* nameLabel_ = nullptr;
  KvLabel* colorLabel_ = nullptr;
  KvView* colorView_ = nullptr;
  KvDescriptionTitleView* colorMarkedView_ = nullptr;
  KvDescriptionTitleView* symbolView_ = nullptr;
  KvDescriptionTitleView* currencyView_ = nullptr;
  KvDescriptionTitleView* datasourceView_ = nullptr;
};
