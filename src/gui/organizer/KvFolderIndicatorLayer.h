#pragma once

#include "KvColor.h"
#include "KvLayer.h"

#include <optional>

// The small triangle inside a folder row that shows whether the folder is open; the row turns it.
// Redraws only when a colour, the outline width or the contents scale really changes.
class KvFolderIndicatorLayer : public KvLayer {
 public:
  KvFolderIndicatorLayer();

  const std::optional<KvColor>& fillKvColor() const { return fillKvColor_; }
  void setFillKvColor(const std::optional<KvColor>& color);
  const std::optional<KvColor>& borderKvColor() const { return borderKvColor_; }
  void setBorderKvColor(const std::optional<KvColor>& color);
  double indicatorWidth() const { return indicatorWidth_; }
  // 0 or less draws no outline.
  void setIndicatorWidth(double width);

  void setContentsScale(double scale) override;
  void drawInContext(QPainter& painter) override;
  // The triangle in the layer's coordinates (bounds inset by 0.5).
  QPolygonF trianglePath() const;

 private:
  std::optional<KvColor> fillKvColor_;
  std::optional<KvColor> borderKvColor_;
  double indicatorWidth_ = 1.0;
};
