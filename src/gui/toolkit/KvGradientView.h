#pragma once

#include "KvView.h"

// A gradient strip: horizontal from the left edge or vertical from the top edge.
class KvGradientView : public KvView {
 public:
  explicit KvGradientView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  const std::optional<KvGradient>& gradient() const { return gradient_; }
  void setGradient(const std::optional<KvGradient>& gradient);  // redraws
  bool drawHorizontal() const { return drawHorizontal_; }
  void setDrawHorizontal(bool on);  // redraws on a change

 protected:
  void drawRect(QPainter& painter, const QRectF& dirty) override;

 private:
  std::optional<KvGradient> gradient_;
  bool drawHorizontal_ = true;
};
