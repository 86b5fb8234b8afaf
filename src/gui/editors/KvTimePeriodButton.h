#pragma once

#include "KvButton.h"

// An arrow of the time-period bar: a 10 × 10 triangle in the sort-button font colour, pointing
// left or right, without a button background.
class KvTimePeriodButton : public KvButton {
 public:
  explicit KvTimePeriodButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  bool hastLeftArrow() const { return hastLeftArrow_; }
  void setHastLeftArrow(bool left);
  double arrowXOffset() const { return arrowXOffset_; }
  void setArrowXOffset(double offset);
  QPolygonF trianglePolygon() const;

  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  bool hastLeftArrow_ = false;
  double arrowXOffset_ = 0;
};
