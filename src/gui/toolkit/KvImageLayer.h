#pragma once

#include "Layer.h"

#include <QtGui/QImage>

#include <cstdint>
#include <memory>

class SVGData;

// A layer showing either a bitmap (aligned, shrunk to fit keeping its proportions, never
// enlarged) or an SVG icon stretched over the bounds. Its geometry is flipped: y grows
// downwards, so vertical alignment 3 is the bottom and 4 the top. Its content is cached at the
// contents scale and redrawn when a property changes.
class KvImageLayer : public kvp::Layer {
 public:
  KvImageLayer();
  ~KvImageLayer() override;

  const QImage& image() const { return image_; }
  void setImage(const QImage& image);  // drops the icon
  const std::shared_ptr<SVGData>& svgData() const { return svgData_; }
  void setSvgData(std::shared_ptr<SVGData> svgData);  // drops the bitmap
  // 0 centre, 1 at x = 0, 2 against the right edge; other values are ignored.
  int32_t alignmentHorizontal() const { return alignmentHorizontal_; }
  void setAlignmentHorizontal(int32_t alignment);
  // 0 centre, 3 against the edge of largest y, 4 at y = 0; other values are ignored.
  int32_t alignmentVertical() const { return alignmentVertical_; }
  void setAlignmentVertical(int32_t alignment);
  bool keepAspectRatio() const { return keepAspectRatio_; }
  void setKeepAspectRatio(bool keep);

  void setContentsScale(double scale) override;
  void drawInContext(QPainter& painter) override;
  // Where the bitmap is drawn in the layer's (flipped) coordinates.
  QRectF imageRect() const;

 private:
  QImage image_;
  std::shared_ptr<SVGData> svgData_;
  int32_t alignmentHorizontal_ = 0;
  int32_t alignmentVertical_ = 0;
  bool keepAspectRatio_ = true;
};
