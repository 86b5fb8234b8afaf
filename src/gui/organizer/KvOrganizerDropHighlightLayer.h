#pragma once

#include <QtGui/QColor>

#include "KvLayer.h"

// The highlight over the row (or the accounts area) a dragged file or entry would go to: a
// rounded rectangle (radius 5) with a 2-point border, green when the drop is accepted and red
// when it is refused. Main thread only.
class KvOrganizerDropHighlightLayer : public KvLayer {
 public:
  KvOrganizerDropHighlightLayer();

  bool isAccepting() const { return accepting_; }
  void setAccepting(bool accepting);
  QColor fillColor() const;
  QColor borderColor() const;
  void drawInContext(QPainter& painter) override;

  static constexpr double kCornerRadius = 5;
  static constexpr double kBorderWidth = 2;

 private:
  bool accepting_ = true;
};
