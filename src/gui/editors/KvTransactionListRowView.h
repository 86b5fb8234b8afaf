#pragma once

#include <QtGui/QImage>

#include "KvTableRowView.h"

// The row view behind the ordinary rows of the transaction lists (also the completion lists):
// fills the row with its background colour, draws the selection in the theme's selection shadow
// colour (darkened where the selected texts would not stand out on it) and gives the cells it holds
// the dark background style while selected. Main thread only.
class KvTransactionListRowView : public KvTableRowView {
 public:
  explicit KvTransactionListRowView(QWidget* parent = nullptr);
  explicit KvTransactionListRowView(const QRectF& frame, QWidget* parent = nullptr);

  const KvColor& kvBackgroundColor() const { return kvBackgroundColor_; }
  void setKvBackgroundColor(const KvColor& color);
  void setSelected(bool selected) override;
  // 1 (dark) while selected, 0 otherwise.
  int interiorBackgroundStyle() const { return isSelected() ? 1 : 0; }
  void drawBackgroundInRect(QPainter& painter, const QRectF& dirty) override;
  void drawSelectionInRect(QPainter& painter, const QRectF& dirty) override;
  // The theme's selection shadow, or, where it leaves the theme's selected text colour too
  // little contrast over the row's background, that mix darkened (or lightened) until the
  // selected texts stand out by 4.5 : 1.
  QColor selectionColor() const;
  // The row drawn selected into a rounded image (radius 5), for dragging it.
  QImage dragImageForCell();

 private:
  void passStyleToCells();
  KvColor kvBackgroundColor_;
};
