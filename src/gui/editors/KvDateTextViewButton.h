#pragma once

#include "KvButton.h"

// The stepper button of the date editor: a filled triangle pointing up (one day later) or down
// (one day earlier), white while pressed and grey otherwise. Tab never stops on it.
class KvDateTextViewButton : public KvButton {
 public:
  explicit KvDateTextViewButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  bool positiveButton() const { return positiveButton_; }
  void setPositiveButton(bool positive);
  bool canBecomeKeyView() const { return false; }
  // The triangle's corners in the flipped bounds.
  QPolygonF trianglePolygon() const;

  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  bool positiveButton_ = true;
};
