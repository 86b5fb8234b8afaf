/*
 * Lays out and paints one header cell. Drawing fills the background, puts the two lines over it
 * and then sets the title, clipped and elided to the rectangle that titleRectForBounds gives.
 */
#include "KvTableHeaderCell.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>

#include "FontTable.h"
#include "KvColor.h"

namespace {
constexpr double kTitleInset = 4.0;
}

KvTableHeaderCell::KvTableHeaderCell() : font_(kvp::FontTable::systemFont(11)) {}

QRectF KvTableHeaderCell::titleRectForBounds(const QRectF& bounds) const {
  // A 16-pt cell with a font 13 pt high puts the title (16 - 1 - 13) / 2 = 1 pt below its top; a
  // taller font starts at the top.
  const double h = QFontMetricsF(font_).height();
  // The bottom line belongs to the cell: centre the title in what is above it.
  const double y = bounds.y() + std::max(0.0, (bounds.height() - 1 - h) * 0.5);
  // Both insets and the separator come off the width: 100 leaves 100 - 8 - 1 = 91, and a very
  // narrow cell leaves 0.
  return QRectF(bounds.x() + kTitleInset, y, std::max(0.0, bounds.width() - 2 * kTitleInset - 1),
                std::min(h, bounds.height()));
}

void KvTableHeaderCell::drawWithFrame(QPainter& painter, const QRectF& frame,
                                      bool highlighted) const {
  painter.save();
  const KvColor background = KvColor::kavaroTransactionListBackgroundColor();
  painter.fillRect(frame, highlighted ? background.shadowWithLevel(0.1).systemColor()
                                      : background.systemColor());
  const QColor line = KvColor::kavaroBorderColor().systemColor();
  painter.fillRect(QRectF(frame.right() - 1, frame.y(), 1, frame.height()), line);
  painter.fillRect(QRectF(frame.x(), frame.bottom() - 1, frame.width(), 1), line);
  if (!title_.isEmpty()) {
    const QRectF rect = titleRectForBounds(frame);
    // Intersecting keeps the clip the caller has set; save and restore confine it to this cell.
    painter.setClipRect(rect, Qt::IntersectClip);
    painter.setFont(font_);
    painter.setPen(KvColor::kavaroTextFieldFontColor().systemColor());  // as the cells below
    const QString shown = QFontMetricsF(font_).elidedText(title_, Qt::ElideRight, rect.width());
    painter.drawText(rect,
                     int(alignment_ & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine,
                     shown);
  }
  painter.restore();
}
