#pragma once

#include "KvView.h"

// A view with rounded corners and a border around its background colour. The setters only
// store; the owner asks for a redraw.
class KvAdvancedView : public KvView {
 public:
  using KvView::KvView;

  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius) { cornerRadius_ = radius; }
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width) { borderWidth_ = width; }
  const std::optional<KvColor>& borderColor() const { return borderColor_; }
  void setBorderColor(const std::optional<KvColor>& color) { borderColor_ = color; }

 protected:
  // Shapes the bounds, not the dirty rectangle: Qt repaints transparent parents in pieces, and a
  // rounded shape per piece would draw corners in the middle of the view.
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  double cornerRadius_ = 0;
  double borderWidth_ = 0;
  std::optional<KvColor> borderColor_;
};
