#pragma once

#include "KvView.h"

// The transparent layer over the form's picture that holds the text fields; it takes the focus
// when a click misses every field. Flipped like every view. Main thread only.
class KvTransferPrintingMaskView : public KvView {
 public:
  explicit KvTransferPrintingMaskView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvTransferPrintingMaskView() override;
  bool acceptsFirstResponder() const { return true; }
};
