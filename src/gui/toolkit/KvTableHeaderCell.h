#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QFont>

class QPainter;

// The header cell of a table column: the column's title over the header's background, a 1-pt
// separator at its right edge and a 1-pt line along its bottom, in the theme's colours (the title
// in the text colour of the table's text cells). The title is inset 4 pt at the sides, centred
// vertically and truncated at its tail. Not a widget: the header view paints it.
class KvTableHeaderCell {
 public:
  KvTableHeaderCell();

  const QString& stringValue() const { return title_; }
  void setStringValue(const QString& title) { title_ = title; }
  const QFont& font() const { return font_; }
  void setFont(const QFont& font) { font_ = font; }
  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }

  // Where the title goes in a cell frame (y down).
  QRectF titleRectForBounds(const QRectF& bounds) const;
  // Paints the cell into a y-down painter; a highlighted cell (pressed) is drawn darker.
  void drawWithFrame(QPainter& painter, const QRectF& frame, bool highlighted = false) const;

 private:
  QString title_;
  QFont font_;
  Qt::Alignment alignment_ = Qt::AlignLeft;
};
