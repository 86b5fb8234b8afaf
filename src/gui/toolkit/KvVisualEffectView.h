#pragma once

#include "KvView.h"

// A flipped background view. The platform's translucent material has no counterpart here: the
// view paints nothing, so what lies behind it shows.
class KvVisualEffectView : public KvView {
 public:
  using KvView::KvView;

 protected:
  void drawRect(QPainter& /*painter*/, const QRectF& /*dirty*/) override {}
};
