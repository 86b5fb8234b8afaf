#pragma once

#include <QtGui/QImage>

#include "KvTableRowView.h"

// The row view behind every ordinary row of the transaction list: fills the row with its
// background colour, draws the selection in the theme's selection shadow colour and gives its
// cells the dark background style while selected. Main thread only.
class KvTransactionListRowView : public KvTableRowView {
 public:
  explicit KvTransactionListRowView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);

  const KvColor& kvBackgroundColor() const { return kvBackgroundColor_; }
  void setKvBackgroundColor(const KvColor& color);
  void setSelected(bool selected) override;
  // 1 (dark) while selected, 0 otherwise.
  int interiorBackgroundStyle() const { return isSelected() ? 1 : 0; }
  void drawBackgroundInRect(QPainter& painter, const QRectF& dirty) override;
  void drawSelectionInRect(QPainter& painter, const QRectF& dirty) override;
  // The row drawn selected into a rounded image (radius 5), for dragging it.
  QImage dragImageForCell();

 private:
  void passStyleToCells();
  KvColor kvBackgroundColor_;
};
