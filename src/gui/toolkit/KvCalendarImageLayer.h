#pragma once

#include "KvResponderLayer.h"

#include <memory>

class KvSVGDocument;

// One arrow of a calendar switcher: an SVG picture drawn at its own size, centred, optionally
// with a glow behind it. Its content is cached and redrawn when the picture or the glow changes.
class KvCalendarImageLayer : public KvResponderLayer {
 public:
  KvCalendarImageLayer();

  const std::shared_ptr<const KvSVGDocument>& image() const { return image_; }
  // Stores a different picture and always redraws.
  void setImage(std::shared_ptr<const KvSVGDocument> image);
  // The size the picture is drawn at (12 × 20 points for the arrows).
  QSizeF imageSize() const { return imageSize_; }
  void setImageSize(const QSizeF& size);
  float blurShadowRadius() const { return blurShadowRadius_; }
  void setBlurShadowRadius(float radius);
  // Only the glow radius redraws the layer by itself.
  static bool needsDisplayForKey(const QString& key);
  // The rectangle the picture is drawn into, centred in the bounds (y down).
  QRectF imageRect() const;

  void drawInContext(QPainter& painter) override;

 private:
  std::shared_ptr<const KvSVGDocument> image_;
  QSizeF imageSize_{12, 20};
  float blurShadowRadius_ = 0;
};
