#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

// A text with its drawing attributes for KvPrintHelper: one font, alignment (0 left, 1 right,
// 2 centred), line break mode (0 wrap words, 4 truncate the tail), a foreground colour and
// ranges drawn in other colours. A null text is a missing one. Plain data.
struct KvPrintAttributedString {
  struct ColoredRange {
    qsizetype location = 0;
    qsizetype length = 0;
    QColor color;
  };
  QString text;
  QFont font;
  int alignment = 0;
  int lineBreakMode = 0;
  QColor color = Qt::black;
  QList<ColoredRange> coloredRanges;
};
