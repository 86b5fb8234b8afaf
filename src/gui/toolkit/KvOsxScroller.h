#pragma once

#include <QtWidgets/QScrollBar>

#include <optional>

#include "KvColor.h"

// The themed scroller: its slot is filled with a background colour (replacing what was there,
// so the default clear colour leaves it transparent) and it may draw 1-pt borders on any edge.
// The knob is a rounded bar in the theme's text colour, half transparent.
class KvOsxScroller : public QScrollBar {
 public:
  explicit KvOsxScroller(Qt::Orientation orientation, QWidget* parent = nullptr);

  // Only this class itself offers overlay scrolling, not its subclasses.
  virtual bool isCompatibleWithOverlayScrollers() const;

  std::optional<KvColor> backgroundColor() const { return backgroundColor_; }
  // None stands for the theme's transaction list background.
  void setBackgroundColor(const std::optional<KvColor>& color);
  const KvColor& borderColor() const { return borderColor_; }
  void setBorderColor(const KvColor& color);
  bool drawsTopBorder() const { return top_; }
  void setDrawsTopBorder(bool on) { top_ = on; }
  bool drawsBottomBorder() const { return bottom_; }
  void setDrawsBottomBorder(bool on) { bottom_ = on; }
  bool drawsLeftBorder() const { return left_; }
  void setDrawsLeftBorder(bool on) { left_ = on; }
  bool drawsRightBorder() const { return right_; }
  void setDrawsRightBorder(bool on) { right_ = on; }

  // The slot fill and the borders, in the scroller's coordinates.
  void drawKnobSlotInRect(QPainter& painter, const QRectF& slot) const;
  // Where the knob is drawn (empty when the whole content shows), and its colour.
  QRectF knobRect() const;
  static KvColor knobColor();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  static constexpr double kKnobInset = 3.0;  // across the bar, on each side
  static constexpr double kKnobAlpha = 0.45;
  std::optional<KvColor> backgroundColor_ = KvColor::clearColor();
  KvColor borderColor_ = KvColor::clearColor();
  bool top_ = false;
  bool bottom_ = false;
  bool left_ = false;
  bool right_ = false;
};
