#pragma once

#include "KvDatabaseMergeQuestionCell.h"

class KvDescriptionTitleView;
class KvImageView;

// Shows one reconciliation period of a merge question: a symbol, the period, the start and the
// end balance, as a block centred vertically. The differing property is outlined. Main thread
// only.
class KvDatabaseMergeQuestionReconcileCell : public KvDatabaseMergeQuestionCell {
 public:
  explicit KvDatabaseMergeQuestionReconcileCell(const QRectF& frame = QRectF(),
                                                int presentationStyle = 0,
                                                QWidget* parent = nullptr);

  void setReconcileObject(const QVariant& reconcile, const QString& property,
                          const std::optional<QVariantMap>& userInfo, bool asContextCell = false);
  // The period text of two dates; null when either is missing.
  static QString reconcilePeriodDescriptionFromStartDateEndDate(
      const std::optional<QDateTime>& start, const std::optional<QDateTime>& end);

  KvDescriptionTitleView* periodView() const { return periodView_; }
  KvDescriptionTitleView* startBalanceView() const { return startView_; }
  KvDescriptionTitleView* endBalanceView() const { return endView_; }

  void cleanUpForReuse() override;
  std::optional<double> neededHeightForWidth(double width) const override;
  void layoutSubviews() override;

 private:
  KvImageView* imageView_ = nullptr;
  KvDescriptionTitleView* periodView_ = nullptr;
  KvDescriptionTitleView* startView_ = nullptr;
  KvDescriptionTitleView* endView_ = nullptr;
};
