#pragma once

#include "KvTableRowView.h"

// The row view of the contacts list: transparent while unselected; a selected row gets a
// vertical gradient from the selection colour to its shadow colour with a darker line at its
// top and bottom, and its contact cell the selected text colour. Main thread only.
class KvContactTableRowView : public KvTableRowView {
 public:
  explicit KvContactTableRowView(QWidget* parent = nullptr);

  void setSelected(bool selected) override;
  // 1 (dark) while selected, else 0.
  int interiorBackgroundStyle() const { return isSelected() ? 1 : 0; }
  void drawBackgroundInRect(QPainter& painter, const QRectF& dirty) override;
  void drawSelectionInRect(QPainter& painter, const QRectF& dirty) override;
};
