#pragma once

#include <memory>

#include "KvOsxScroller.h"

// The vertical scroller of the contact text area: its slot is filled with the theme's background
// colour, so it disappears into the area; the knob is the toolkit scroller's. Main thread only.
class KvOsxContactTextViewScroller : public KvOsxScroller {
 public:
  explicit KvOsxContactTextViewScroller(QWidget* parent = nullptr);
  // A new scroller with an empty frame, owned by the caller until a scroll area takes it.
  static std::unique_ptr<KvOsxContactTextViewScroller> scroller();

  // Fills the slot with the current theme's background colour.
  void drawKnobSlotInRect(QPainter& painter, const QRectF& slot) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
