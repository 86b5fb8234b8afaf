#pragma once

#include "Layer.h"

class QWidget;

// The base layer of the toolkit's layer-drawn views: knows the widget that hosts its tree (not
// owned, null at first) so it can report where it lies on the screen.
class KvLayer : public kvp::Layer {
 public:
  KvLayer();

  QWidget* holderView() const { return holderView_; }
  void setHolderView(QWidget* view) { holderView_ = view; }

  // The layer's bounds in global screen coordinates (y down); the zero rectangle without a
  // holder view.
  QRectF getScreenRect() const;
  // Whether the point lies strictly inside the rectangle (edges excluded).
  static bool isPointInRect(const QPointF& point, const QRectF& rect);

 private:
  QWidget* holderView_ = nullptr;
};
