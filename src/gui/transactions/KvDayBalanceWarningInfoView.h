#pragma once

#include "KvView.h"

class KvButton;
class KvLabel;

// The content of a day row's warning popover: the count warning and the balance warning in
// words, each with a button that hides it for that day for good. Announces its frame changes.
// Main thread only.
class KvDayBalanceWarningInfoView : public KvView {
 public:
  explicit KvDayBalanceWarningInfoView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  const QString& countWarning() const { return countWarning_; }
  void setCountWarning(const QString& text);  // null removes it; rebuilds
  const QString& balanceWarning() const { return balanceWarning_; }
  void setBalanceWarning(const QString& text);
  KvLabel* countWarningLabel() const { return countLabel_; }
  KvLabel* balanceWarningLabel() const { return balanceLabel_; }
  KvButton* countIgnoreButton() const { return countButton_; }
  KvButton* balanceIgnoreButton() const { return balanceButton_; }
  std::optional<double> neededHeight() const override { return neededHeight_; }
  void rebuildElements();
  void layoutSubviews() override;

 private:
  // Places the elements from the top; `rightEdge` is where the buttons end.
  void place(bool create, double rightEdge);
  QString countWarning_;
  QString balanceWarning_;
  KvLabel* countLabel_ = nullptr;
  KvLabel* balanceLabel_ = nullptr;
  KvButton* countButton_ = nullptr;
  KvButton* balanceButton_ = nullptr;
  double neededHeight_ = 0;
};
