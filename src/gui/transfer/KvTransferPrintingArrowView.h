#pragma once

#include "KvView.h"

// The small arrow beside a transfer form that shows how the form goes into the printer: to the
// right or up. Flipped like every view. Main thread only.
class KvTransferPrintingArrowView : public KvView {
 public:
  explicit KvTransferPrintingArrowView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTransferPrintingArrowView() override;

  // True (the start): the arrow points right; false: up. The caller asks for the redraw.
  bool arrowRight() const { return arrowRight_; }
  void setArrowRight(bool right) { arrowRight_ = right; }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  bool arrowRight_ = true;
};
