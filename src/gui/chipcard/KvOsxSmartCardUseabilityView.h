#pragma once

#include "View.h"

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

// The red notice that the application cannot use the card for online banking. An unflipped view
// (y up). Main thread only.
class KvOsxSmartCardUseabilityView : public kvp::View<QWidget> {
 public:
  explicit KvOsxSmartCardUseabilityView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvOsxSmartCardUseabilityView() override;

  bool isFlipped() const override { return false; }
  const QString& hint() const { return hint_; }
  // Does not redraw.
  void setHint(const QString& hint) { hint_ = hint; }
  // The hint's font (bold, 18 points).
  static QFont hintFont();
  // 16 without a hint, else the wrapped hint's height for `width` plus 12.
  double neededHeightForWidth(double width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString hint_;
};
