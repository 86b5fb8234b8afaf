#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QPainter;

// One text style of the report blocks: a fixed font and colour (never the theme's), the alignment
// and how a line too long for its box is cut. Texts are always drawn as plain text: names come
// from the user and from imported files.
struct KvReportTextStyle {
  QFont font;
  QColor color = Qt::black;
  Qt::Alignment alignment = Qt::AlignLeft;
  Qt::TextElideMode elide = Qt::ElideRight;
  bool wraps = false;

  // A named font ("HelveticaNeue-Light"), the system font of the size when it is missing.
  static KvReportTextStyle named(const QString& fontName, double size, const QColor& color,
                                 Qt::Alignment alignment, Qt::TextElideMode elide);

  // The size of the text on one line (wrapping styles: laid out in lines within `width`).
  QSizeF sizeOf(const QString& text) const;
  QSizeF wrappedSizeOf(const QString& text, double width) const;
  double heightOf(const QString& text) const { return sizeOf(text).height(); }
  double widthOf(const QString& text) const { return sizeOf(text).width(); }
  // Draws the text into the box, cut as the style says when one line is too long for it.
  void draw(QPainter& painter, const QRectF& box, const QString& text) const;
};
