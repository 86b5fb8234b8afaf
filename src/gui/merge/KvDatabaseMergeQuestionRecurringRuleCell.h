/*
 * Declares a cell that builds its picture of a recurring rule from a title label, description rows
 * and nested views for the transfer partner. Data enters through setRecurringRuleObject(), while
 * updateControlsForTransferRelation() takes the partner's parts separately. The hooks for reuse,
 * height and layout are overridden, so the cell is driven through the same calls as its base
 * class.
 */
#pragma once

#include "KvDatabaseMergeQuestionCell.h"

// The class holds these types by pointer, so declarations are enough here; code that calls into
// them needs their full headers.
class KvDatabaseMergeQuestionAccountCell;
class KvDatabaseMergeQuestionContactCell;
class KvDescriptionTitleView;
class KvMergeContactAccountRelationshipView;

// Shows one recurring rule or recurring split of a merge question: its title, amount,
// repetition, end of repetition and category, the transfer partner (counter account, contact,
// the contact's bank account or a free text) and its tags and comment. Outlines nothing. Main
// thread only.
class KvDatabaseMergeQuestionRecurringRuleCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionRecurringRuleCell(const QRectF& frame = QRectF(),
                                                    int presentationStyle = 0,
                                                    QWidget* parent = nullptr);

  void setRecurringRuleObject(const QVariant& rule, const QString& property,
                              const std::optional<QVariantMap>& userInfo,
                              bool asContextCell = false);
  // Static, so the text can be built without a cell. The parts are optional one by one, so a
  // missing number can be told apart from zero.
  static QString descriptionStringForRecurringRuleEnd(const std::optional<qint64>& endModus,
                                                      const std::optional<qint64>& endNumber,
                                                      const std::optional<QDateTime>& endDate);

  KvLabel* titleLabel() const { return titleLabel_; }
  KvDescriptionTitleView* endView() const { return endView_; }
  KvLabel* partnerHeading() const { return partnerHeading_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  // Account, contact and relationship can be absent independently of one another; a missing
  // transferText can only be passed as an empty string.
  void updateControlsForTransferRelation(const std::optional<QVariantMap>& account,
                                         const std::optional<QVariantMap>& contact,
                                         const std::optional<QVariantMap>& relationship,
                                         const QString& transferText);
  double walk(bool place);

  // The pointers start as null, and the accessors above return theirs unchecked.
  KvLabel* titleLabel_ = nullptr;
  KvDescriptionTitleView* amountView_ = nullptr;
  KvDescriptionTitleView* repeatView_ = nullptr;
  KvDescriptionTitleView* endView_ = nullptr;
  KvDescriptionTitleView* categoryView_ = nullptr;
  KvLabel* partnerHeading_ = nullptr;
  KvDatabaseMergeQuestionAccountCell* accountCell_ = nullptr;
  KvDatabaseMergeQuestionContactCell* contactCell_ = nullptr;
  KvMergeContactAccountRelationshipView* relationshipView_ = nullptr;
  KvLabel* transferTextLabel_ = nullptr;
  KvDescriptionTitleView* tagsView_ = nullptr;
  KvDescriptionTitleView* commentView_ = nullptr;
};
