#pragma once

#include "KvView.h"

class KvButton;

// The bar the window shows above the transaction list: a new payment order and the orders held
// at the bank, side by side at the right edge, sharing the bar when it is narrow. Main thread
// only; the buttons are children.
class KvTransactionListContentBar : public KvView {
 public:
  explicit KvTransactionListContentBar(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  KvButton* transferButton() const { return transferButton_; }
  KvButton* bestandButton() const { return bestandButton_; }
  void setFrame(const QRectF& frame) override;
  void layoutSubviews() override;

 private:
  KvButton* transferButton_ = nullptr;
  KvButton* bestandButton_ = nullptr;
};
