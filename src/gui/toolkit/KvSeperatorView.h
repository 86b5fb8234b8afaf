#pragma once

#include "KvView.h"

// A two-tone separator: two 1-pt lines across the middle on a transparent background. The
// colours default on first drawing to the theme's organizer border and a lightened background.
class KvSeperatorView : public KvView {
 public:
  using KvView::KvView;

  const std::optional<KvColor>& topColor() const { return topColor_; }
  void setTopColor(const std::optional<KvColor>& color) {
    topColor_ = color;
    reDraw();
  }
  const std::optional<KvColor>& bottomColor() const { return bottomColor_; }
  void setBottomColor(const std::optional<KvColor>& color) {
    bottomColor_ = color;
    reDraw();
  }
  void setFrame(const QRectF& frame) override;
  void reDraw() { update(); }

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  std::optional<KvColor> topColor_;
  std::optional<KvColor> bottomColor_;
};
