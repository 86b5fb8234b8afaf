#pragma once

#include <QtCore/QRect>

#include <memory>

#include "Layer.h"

class KvQRScanOverlayRectLayer;

// The overlay of the QR scanner above the live picture: it holds the framing square, makes it
// glow and tells which part of a camera frame lies inside it. Main thread only.
class KvQRScanOverlayLayer : public kvp::Layer {
 public:
  static const QString& glowingKey();  // "Glowing"

  KvQRScanOverlayLayer();
  ~KvQRScanOverlayLayer() override;

  KvQRScanOverlayRectLayer* rectLayer() const { return rectLayer_.get(); }

  // Places the overlay and, inside it, the framing square: 40 from the left, side W − 80,
  // centred vertically. The zero rectangle is ignored.
  void setOverlayFrame(const QRectF& frame);
  void layoutSublayers() override;

  // The square of a w × h frame that the framing square covers: its side is the square's share
  // of the overlay's width times min(w, h), centred. Empty for an empty size.
  QRect correctCropRectForImageWithSize(const QSize& size) const;

  // The glow: opacity from 0.1 to 1.0 and back, each way in `duration` seconds, for ever; null
  // for a duration of 0 or less.
  static std::unique_ptr<kvp::Animation> animationWithDuration(double duration);

  // A code was read: the square turns green and glows fast.
  void changeColor();

 private:
  void placeRect();

  std::shared_ptr<KvQRScanOverlayRectLayer> rectLayer_;
};
