#pragma once

#include "KvLayer.h"

// A layer that passes mouse selections up its tree: each selection message climbs to the
// superlayer (in its coordinates) while that is a responder layer, and ends at the top one.
// Subclasses override the messages they handle. The contents scale flows down to sublayers.
class KvResponderLayer : public KvLayer {
 public:
  KvResponderLayer();

  virtual void selectionDownAtPoint(const QPointF& point);
  virtual void selectionDraggedToPoint(const QPointF& point);
  virtual void selectionUpAtPoint(const QPointF& point);

  void setContentsScale(double scale) override;
  void addSublayer(const std::shared_ptr<kvp::Layer>& layer) override;
};
