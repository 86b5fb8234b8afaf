#pragma once

#include "Layer.h"

#include <QtGui/QImage>

// A layer showing one picture stretched over its bounds, upright in the y-up layer tree. The
// picture is scaled once to the device pixels it covers and then drawn pixel for pixel, so an
// animated layer repaints cheaply. Main thread only.
class KvSmartCardPictureLayer : public kvp::Layer {
 public:
  explicit KvSmartCardPictureLayer(QImage picture = QImage());
  ~KvSmartCardPictureLayer() override;

  const QImage& picture() const { return picture_; }
  void drawInContext(QPainter& painter) override;

 private:
  QImage picture_;
  QImage scaled_;  // the picture at the device size it was last drawn at
};
