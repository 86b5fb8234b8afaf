#pragma once

#include <optional>

#include "KvButton.h"

// The open/close triangle of tree rows: pointing right while closed, down while open, drawn as a
// path in its colour (none draws nothing). Its place in the button: 0 left, 2 centred, any other
// value right. Flipped. Main thread only.
class KvOpenCloseIndicatorButton : public KvButton {
 public:
  explicit KvOpenCloseIndicatorButton(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  bool isOpen() const { return isOpen_; }
  void setIsOpen(bool open);
  double indicatorWidth() const { return indicatorWidth_; }
  void setIndicatorWidth(double width);
  unsigned indicatorPosition() const { return indicatorPosition_; }
  void setIndicatorPosition(unsigned position);
  const std::optional<KvColor>& indicatorColor() const { return indicatorColor_; }
  void setIndicatorColor(const std::optional<KvColor>& color);

  // The indicator's width.
  double neededWidth() const override { return indicatorWidth_; }
  // The triangle's centre in the button (points, flipped).
  QPointF indicatorCentre() const;
  // The triangle's three corners in the button (points, flipped), apex first.
  QPolygonF trianglePolygon() const;

  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  bool isOpen_ = false;
  double indicatorWidth_ = 10;
  unsigned indicatorPosition_ = 0;
  std::optional<KvColor> indicatorColor_;
};
