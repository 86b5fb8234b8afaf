#pragma once

#include "KvImageView.h"

// The picture of the blank form in the printing window, stretched to the view (the window keeps
// the form's proportions itself); a form without picture shows white paper. Main thread only.
class KvTransferPrintingImageView : public KvImageView {
 public:
  explicit KvTransferPrintingImageView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTransferPrintingImageView() override;

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;
};
