#pragma once

#include <QtCore/QString>
#include <QtGui/QFontMetricsF>

// The line-break modes the labels and text layers share: 0 wrap at words, 1 wrap at characters,
// 2 clip, 3 truncate the head, 4 truncate the tail, 5 truncate the middle.
namespace KvLineBreakMode {

// The text shortened to `width` with an ellipsis in the truncating modes; the whole text in the
// others.
inline QString truncatedText(const QFontMetricsF& metrics, const QString& text, int mode,
                             double width) {
  switch (mode) {
    case 3:
      return metrics.elidedText(text, Qt::ElideLeft, width);
    case 4:
      return metrics.elidedText(text, Qt::ElideRight, width);
    case 5:
      return metrics.elidedText(text, Qt::ElideMiddle, width);
    default:
      return text;
  }
}

}  // namespace KvLineBreakMode
