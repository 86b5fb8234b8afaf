#pragma once

#include "KvAdvancedView.h"
#include "KvButton.h"
#include "KvImageView.h"

#include <QtCore/QPointer>

// The button that shows one bank record of a chip card in the wizard: an empty circle on the left
// that holds a check mark while the button is selected. Its record is its represented object.
// Main thread only.
class KvChipcardBankRecordButton : public KvButton {
 public:
  explicit KvChipcardBankRecordButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvChipcardBankRecordButton() override;

  bool isFlipped() const override { return true; }
  // Also shows or hides the check mark.
  void setIsSelected(bool on) override;
  void setFrame(const QRectF& frame) override;
  void layoutSubviews();

  KvAdvancedView* circleView() const { return circleView_; }
  KvImageView* checkmarkView() const { return checkmarkView_; }

 protected:
  // A white card with the title's lines centred right of the circle, each cut at the end when too
  // long; white in every theme, so its text is dark.
  void paintEvent(QPaintEvent* event) override;

 private:
  QPointer<KvAdvancedView> circleView_;
  QPointer<KvImageView> checkmarkView_;
};
