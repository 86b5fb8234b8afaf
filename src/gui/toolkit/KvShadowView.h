#pragma once

#include <QtWidgets/QWidget>

#include "KvGradient.h"
#include "View.h"

// A soft shadow strip (unflipped): the theme's shadow colour fading to clear, from the top edge
// downwards or, as a left shadow, from the left edge to the right. The colours are taken when the
// view is made. Main thread only.
class KvShadowView : public kvp::View<QWidget> {
 public:
  explicit KvShadowView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvShadowView() override;

  bool isFlipped() const override { return false; }
  bool isLeftShadow() const { return isLeftShadow_; }
  void setIsLeftShadow(bool on) { isLeftShadow_ = on; }
  const KvGradient& gradient() const { return gradient_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KvGradient gradient_;
  bool isLeftShadow_ = false;
};
