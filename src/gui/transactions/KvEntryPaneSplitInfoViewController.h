#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvButton;
class KvCDSplitEntry;
class KvTitleLabel;

// The split navigator of the entry inspector, shown when exactly one split is inspected: the date
// of its transaction, "split n of m", buttons that step to the previous and next split of the same
// transaction (wrapping around at the ends) and a button that adds a split. A view although its
// name says controller. Main thread only; the split is not owned (the inspector drops the
// navigator before the split can go).
class KvInspectorSplitInfoViewController : public KvView {
 public:
  explicit KvInspectorSplitInfoViewController(const QRectF& frame = QRectF(),
                                              QWidget* parent = nullptr);

  static double neededHeightValue() { return 66; }
  std::optional<double> neededHeight() const override { return neededHeightValue(); }
  KvCDSplitEntry* split() const { return split_; }
  // Another split: keeps it and refreshes.
  void setSplit(KvCDSplitEntry* split);
  void updateFromSplit();
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;

  // The split after (or before) `split` among its transaction's splits, wrapping around; null
  // without a transaction.
  static KvCDSplitEntry* neighbourOfSplit(KvCDSplitEntry* split, int step);
  void prev();
  void next();
  void addSplitAction();

  KvTitleLabel* dateLabel() const { return dateLabel_; }
  KvTitleLabel* splitInfoLabel() const { return splitInfoLabel_; }
  KvButton* prevButton() const { return prevButton_; }
  KvButton* nextButton() const { return nextButton_; }
  KvButton* newButton() const { return newButton_; }

 private:
  void showSplit(KvCDSplitEntry* split);

  KvCDSplitEntry* split_ = nullptr;
  KvTitleLabel* dateLabel_ = nullptr;
  KvTitleLabel* splitInfoLabel_ = nullptr;
  KvButton* prevButton_ = nullptr;
  KvButton* nextButton_ = nullptr;
  KvButton* newButton_ = nullptr;
};
