#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvDescriptionTitleView;
class KvImageView;

// Shows one budget, chart or report of a merge question: an icon for its kind and type, its
// name, a rule and one row per setting (type, currency, period, automatic period, accounts,
// transfers, contacts, categories, tags, colour marking, colour). Outlines nothing. Main thread
// only.
class KvDatabaseMergeQuestionBudgetChartReportCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionBudgetChartReportCell(const QRectF& frame = QRectF(),
                                                        int presentationStyle = 0,
                                                        QWidget* parent = nullptr);

  // 1 budget, 2 chart, 3 report.
  quint64 cellType() const { return cellType_; }
  void setCellType(quint64 type);
  // `userInfo` may hold the name lists "AccountNameStrings", "ContactNameStrings" and
  // "CategoryNameStrings".
  void setAnalyserObject(const QVariant& object, const QString& property,
                         const std::optional<QVariantMap>& userInfo, bool asContextCell = false);

  KvLabel* titleLabel() const { return titleLabel_; }
  KvImageView* imageView() const { return imageView_; }
  KvDescriptionTitleView* typeView() const { return rows_[0]; }
  KvDescriptionTitleView* accountsView() const { return rows_[4]; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  quint64 cellType_ = 0;
  KvImageView* imageView_ = nullptr;
  KvLabel* titleLabel_ = nullptr;
  KvView* borderView_ = nullptr;
  // type, currency, period, automatic period, accounts, transfers, contacts, categories, tags,
  // negative tags, AND tags, colour marking
  KvDescriptionTitleView* rows_[12] = {};
  KvLabel* colorLabel_ = nullptr;
  KvView* colorView_ = nullptr;
};
