#pragma once

#include "BRChartBaseObject.h"

#include <QtGui/QImage>

#include <memory>
#include <optional>

// One bar: a layer filled with the bar's colour (clipped to its bounds) with a faint tiled
// texture ("tex1" at half size and 10 % opacity, shifted by the bar's own random offset) in a
// sublayer pinned to the bar's top. The texture image is shared by all bars while any holds it;
// without the resource bars have no texture. Print output has no texture. Main thread only.
class BRChartBarObject : public BRChartBaseObject {
 public:
  BRChartBarObject();
  ~BRChartBarObject() override;

  void loadPatternImage();
  void unloadPatternImage();
  std::shared_ptr<const QImage> patternImage() const { return patternImage_; }
  void setFrame(const QRectF& frame) override;
  void setContentsScale(double scale) override;
  std::unique_ptr<kvp::Animation> actionForLayerForKey(const kvp::Layer& layer,
                                                       const QString& key) override;
  void drawLayerInContext(kvp::Layer& layer, QPainter& painter) override;
  void drawTextureContentWithModeAndZoomFactorInContext(int mode, float zoom, QPainter& context);
  void drawPatternInRect(const QRectF& rect, QPainter& context, const QPointF& phase);
  std::shared_ptr<kvp::Layer> textureLayer() const { return textureLayer_; }
  // The texture's random shift, each coordinate 0.000…0.999 of the image's size.
  QPointF textureOffset() const { return QPointF(xOffsetTexture_, yOffsetTexture_); }
  // From now on new bars take the same texture offsets in the same order after every call with
  // the same seed (pictures compared between runs); none returns to fresh random numbers.
  static void repeatTextureOffsetsFromSeed(std::optional<quint32> seed);

 private:
  std::shared_ptr<kvp::Layer> textureLayer_;
  double xOffsetTexture_ = 0;
  double yOffsetTexture_ = 0;
  std::shared_ptr<const QImage> patternImage_;
};
