#pragma once

#include "KvTableRowView.h"

// A row view drawing the selection as a vertical gradient from the selection colour to its
// shadow colour, with a slightly darker line of each along the top and bottom edges; mode 0
// takes the organizer colours, mode 1 the contact colours.
class KvOsxStdSelectionRowView : public KvTableRowView {
 public:
  explicit KvOsxStdSelectionRowView(QWidget* parent = nullptr);

  int mode() const { return mode_; }
  void setMode(int mode);
  const std::optional<KvColor>& kavaroBackgroundColor() const { return kavaroBackgroundColor_; }
  void setKavaroBackgroundColor(const std::optional<KvColor>& color);

  void drawBackgroundInRect(QPainter& painter, const QRectF& dirty) override;
  void drawSelectionInRect(QPainter& painter, const QRectF& dirty) override;

 private:
  int mode_ = 0;
  std::optional<KvColor> kavaroBackgroundColor_;
};
