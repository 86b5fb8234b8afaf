#pragma once

#include "LayerHostWidget.h"

#include <memory>

class KvResponderLayer;

// Hosts a responder layer tree over its whole bounds and turns mouse presses, drags and
// releases into selections of the deepest responder layer under the mouse; a press on any other
// layer is dropped.
class KvResponderLayerView : public kvp::LayerHostWidget {
 public:
  KvResponderLayerView(const QRect& frame, std::shared_ptr<KvResponderLayer> responderLayer,
                       QWidget* parent = nullptr);
  ~KvResponderLayerView() override;

  const std::shared_ptr<KvResponderLayer>& responderLayer() const { return responderLayer_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  enum class Selection { Down, Dragged, Up };
  void select(const QPointF& widgetPoint, Selection selection);

  std::shared_ptr<KvResponderLayer> responderLayer_;
};
