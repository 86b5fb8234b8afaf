#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvCheckbox;
class KvDatabaseMergeQuestionCategoryCell;
class KvDescriptionTitleView;
class KvImageView;

// Shows one transaction or split of a merge question as labelled rows: account, date, title,
// amount, active state, flag, payee or payer, category, reconcile state, comment, tags, check
// number, attachments and repetition. A row whose value is missing is removed. The property
// "date", "comment" or "tag" is outlined. Main thread only.
class KvDatabaseMergeQuestionEntryCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionEntryCell(const QRectF& frame = QRectF(),
                                            int presentationStyle = 0, QWidget* parent = nullptr);

  void setEntryObject(const QVariant& entry, const QString& property,
                      const std::optional<QVariantMap>& userInfo, bool asContextCell = false);
  // The value of a property type (0 flag … 13 account) of the coded entry, of its expected
  // kind; null otherwise. Types 0, 2 and 12 belong to transactions only.
  static QVariant propertyObjectForEntryObject(const QVariant& entry, int type);
  // The repetition text of a coded rule; null without a mode.
  static QString recurringStringFromRecurringRuleObject(const QVariant& rule);

  KvDescriptionTitleView* commentView() const { return commentView_; }
  KvDescriptionTitleView* amountView() const { return amountView_; }
  KvDescriptionTitleView* dateView() const { return dateView_; }
  KvDescriptionTitleView* accountView() const { return accountView_; }
  KvDescriptionTitleView* tagsView() const { return tagsView_; }
  KvDatabaseMergeQuestionCategoryCell* categoryCell() const { return categoryCell_; }
  KvImageView* flagImageView() const { return flagImageView_; }
  KvCheckbox* activeCheckbox() const { return activeCheckbox_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  QList<QWidget*> rowsInOrder() const;
  double rowHeightInCell(QWidget* row, double w) const;

  KvDescriptionTitleView* accountView_ = nullptr;
  KvDescriptionTitleView* dateView_ = nullptr;
  KvDescriptionTitleView* titleView_ = nullptr;
  KvDescriptionTitleView* amountView_ = nullptr;
  KvLabel* activeLabel_ = nullptr;
  KvCheckbox* activeCheckbox_ = nullptr;
  KvLabel* flagLabel_ = nullptr;
  KvImageView* flagImageView_ = nullptr;
  KvDescriptionTitleView* payeeView_ = nullptr;
  KvLabel* categoryTitleLabel_ = nullptr;
  KvDatabaseMergeQuestionCategoryCell* categoryCell_ = nullptr;
  KvDescriptionTitleView* reconcileView_ = nullptr;
  KvDescriptionTitleView* commentView_ = nullptr;
  KvDescriptionTitleView* tagsView_ = nullptr;
  KvDescriptionTitleView* checkNumberView_ = nullptr;
  KvDescriptionTitleView* mediaView_ = nullptr;
  KvDescriptionTitleView* recurringView_ = nullptr;
};
