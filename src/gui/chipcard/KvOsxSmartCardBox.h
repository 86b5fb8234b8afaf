#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QPainter>

#include "FontTable.h"

// What the chip-card pane's three boxes share: their blue, their frame and their fonts.
namespace kvsmartcardbox {

inline QColor blue() { return QColor::fromRgbF(0.454f, 0.571f, 0.96f, 1.0f); }

// A rounded frame of `bounds` inset by 1, corner radius 5, 2 wide.
inline void drawFrame(QPainter& painter, const QRectF& bounds, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(color, 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 5, 5);
  painter.restore();
}

inline QFont boldFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica-Bold"), size);
}

inline QFont plainFont(double size) {
  return kvp::FontTable::fontWithNameOrSystem(QStringLiteral("Helvetica"), size);
}

}  // namespace kvsmartcardbox
