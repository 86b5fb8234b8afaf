#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvImageView;

// Shows one folder of a merge question (account, stock, budget or analyses folder): symbol,
// title, a rule and its settings (currency and "included in funds" for account and stock
// folders, colour marking, colour); a context cell only the symbol and title. Main thread only.
class KvDatabaseMergeQuestionFolderCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionFolderCell(const QRectF& frame = QRectF(),
                                             int presentationStyle = 0, QWidget* parent = nullptr);

  // 0 account folder, 1 stock folder, 2 budget folder, 3 analyses folder.
  quint64 cellFolderType() const { return folderType_; }
  void setCellFolderType(quint64 type);
  void setFolderObject(const QVariant& folder, const QString& property,
                       const std::optional<QVariantMap>& userInfo, bool asContextCell = false);
  // Property index 0 title, 1 colour, 2 colour marking, 3 included, 4 currency, by folder kind.
  QVariant propertyObjectForFolderObject(const QVariant& folder, int index) const;

  KvLabel* titleLabel() const { return titleLabel_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  quint64 folderType_ = 0;
  KvImageView* imageView_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  KvView* borderView_ = nullptr;
  KvLabel* currencyLabel_ = nullptr;
  KvLabel* enabledLabel_ = nullptr;
  KvLabel* colorMarkedLabel_ = nullptr;
  KvView* colorView_ = nullptr;
};
