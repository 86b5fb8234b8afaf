#pragma once

#include <QtWidgets/QScrollBar>

#include <memory>
#include <optional>

#include "KvColor.h"

// The vertical scroller of KvTextView's inner text view: its slot is filled with its background
// colour, or the theme's text-field background when none is set, so that it blends into the
// field; the knob is the toolkit scroller's. Main thread only.
class KvOsxTextViewScroller : public QScrollBar {
 public:
  explicit KvOsxTextViewScroller(QWidget* parent = nullptr);
  // A new vertical scroller with a zero frame.
  static std::unique_ptr<KvOsxTextViewScroller> scroller();

  const std::optional<KvColor>& backgroundColor() const { return backgroundColor_; }
  void setBackgroundColor(const std::optional<KvColor>& color);
  // The colour the slot is filled with now.
  KvColor slotColor() const;

  void drawKnobSlotInRect(QPainter& painter, const QRectF& slot) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<KvColor> backgroundColor_;
};
