#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>

#include <algorithm>

// A centred button title's size within `width`: one line where it fits, else wrapped at its
// words (a single word wider than `width` stays whole and wider). The button draws by it and a
// segmented control grows its segments to it.
inline QSizeF kvWrappedTitleSize(const QFont& font, const QString& title, double width) {
  const QFontMetricsF metrics(font);
  const QSizeF line = metrics.size(0, title);
  if (line.width() <= width) return line;
  return metrics
      .boundingRect(QRectF(0, 0, std::max(1.0, width), 1e6), Qt::AlignHCenter | Qt::TextWordWrap,
                    title)
      .size();
}
