#pragma once

#include <QtGui/QImage>

#include <memory>

#include "Layer.h"

// What the ticker's panel presents; by itself the layer that shows a picture, scaled to fit with
// its proportions kept and centred. Main thread only.
class KvInfoContextLayer : public kvp::Layer {
 public:
  KvInfoContextLayer();
  static std::shared_ptr<KvInfoContextLayer> standardContextLayer();

  const QImage& contents() const { return contents_; }
  void setContents(const QImage& image);
  // The seconds the layer wants on display; 0 for a picture.
  virtual double neededDuration() const { return 0; }

  void drawInContext(QPainter& painter) override;

 private:
  QImage contents_;
};
