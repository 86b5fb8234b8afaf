/*
 * Measures and draws report texts in a fixed font, either on one line or wrapped. Callers build
 * their boxes from the measured sizes and hand them to draw, so measuring and drawing must use the
 * same font.
 */
#include "KvReportTextStyle.h"

#include "FontTable.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>
#include <limits>

KvReportTextStyle KvReportTextStyle::named(const QString& fontName, double size,
                                           const QColor& color, Qt::Alignment alignment,
                                           Qt::TextElideMode elide) {
  KvReportTextStyle style;
  style.font = kvp::FontTable::fontWithNameOrSystem(fontName, size);
  style.color = color;
  style.alignment = alignment;
  style.elide = elide;
  return style;
}

QSizeF KvReportTextStyle::sizeOf(const QString& text) const {
  // Empty text gives a default QSizeF, whose width and height are -1. A caller that needs the
  // height of an empty line must measure a space instead.
  if (text.isEmpty()) return {};
  const QFontMetricsF metrics(font);
  return {metrics.horizontalAdvance(text), metrics.height()};
}

QSizeF KvReportTextStyle::wrappedSizeOf(const QString& text, double width) const {
  if (text.isEmpty()) return {};
  const QFontMetricsF metrics(font);
  const double w = std::max(1.0, std::floor(width));
  // The width is rounded down and the result up, so a text measured at 63.2 reports 64; the huge
  // height leaves the number of lines open.
  const QRectF r = metrics.boundingRect(QRectF(0, 0, w, std::numeric_limits<int>::max() / 4.0),
                                        Qt::TextWordWrap, text);
  return {std::ceil(std::min(r.width(), w)), std::ceil(r.height())};
}

void KvReportTextStyle::draw(QPainter& painter, const QRectF& box, const QString& text) const {
  if (text.isEmpty() || box.width() <= 0) return;
  painter.save();
  painter.setFont(font);
  painter.setPen(color);
  if (wraps) {
    painter.drawText(box, int(alignment | Qt::AlignTop) | Qt::TextWordWrap, text);
  } else {
    const QFontMetricsF metrics(font);
    // The cut keeps whole characters; the box's width is the limit.
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // The small tolerance keeps a text whole when its box was made from its own measured width and
    // rounding made it slightly narrower.
    if (metrics.horizontalAdvance(line) > box.width() + 0.01)
      line = metrics.elidedText(line, elide, box.width());
    painter.drawText(box, int(alignment | Qt::AlignTop) | Qt::TextSingleLine, line);
  }
  painter.restore();
}
