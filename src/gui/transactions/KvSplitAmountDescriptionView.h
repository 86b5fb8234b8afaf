#pragma once

#include <QtCore/QPointer>

#include "KvView.h"

class KvButton;
class KvImageView;
class KvLabel;

// The hint the entry inspector shows when only splits are inspected and the first one is
// negative: a warning icon, an explanation and a button that hides the hint for good (the user
// default "HideSplitAmountInfo", announced with "ShowNegativSplitAmountInfoChanged").
// Main thread only.
class KvSplitAmountDescriptionView : public KvView {
 public:
  explicit KvSplitAmountDescriptionView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  static const QString& hideKey();      // "HideSplitAmountInfo"
  static const QString& changedName();  // "ShowNegativSplitAmountInfoChanged"
  double currentNeededHeightForWidth(double width) const;
  void layoutSubviews() override;
  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;
  void hideAmountInfoAction();

  KvLabel* descLabel() const { return descLabel_; }
  KvButton* hideButton() const { return hideButton_; }

 private:
  KvLabel* descLabel_ = nullptr;
  KvButton* hideButton_ = nullptr;
  KvImageView* warningImage_ = nullptr;
};
