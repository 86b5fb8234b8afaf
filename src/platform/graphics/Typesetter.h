#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

class QPainter;

namespace kvp {

// Sets one text in one font and colour into lines, on Qt's text layout: suggested line breaks
// for a width, a line's typographic metrics and ink bounds, end truncation with a token, and
// drawing a line at a baseline position in a y-up painter (the text itself is unflipped locally).
// A line feed ends a line and belongs to it, as do the blanks at a break.
//
// A value type; not shared between threads while in use.
class Typesetter {
 public:
  // One line: a character range of the text (or a truncated copy of it).
  struct Line {
    int start = 0;
    int length = 0;
    QString text;      // the characters drawn (line feeds removed, a token appended)
    double width = 0;  // typographic width, trailing blanks included
    double ascent = 0;
    double descent = 0;
    double leading = 0;
    QRectF inkBounds;  // y-up, relative to the baseline origin
  };

  Typesetter(const QString& text, const QFont& font, const QColor& color = QColor());

  const QString& text() const { return text_; }
  const QFont& font() const { return font_; }
  const QColor& color() const { return color_; }

  // How many characters from `start` fit `width`: breaks at word boundaries, else anywhere, and
  // at line feeds. Always at least one character while `start` is inside the text, also for a
  // width of 0, a negative width, NaN or infinity (which means unlimited); 0 at or past the end.
  int suggestLineBreak(int start, double width) const;

  // The line over `length` characters from `start` (clamped to the text).
  Line lineAt(int start, int length) const;

  // The line cut at its end so that it and `token` fit `width`; the line itself when it fits.
  // Keeps at least the token.
  Line truncatedLine(const Line& line, double width, const QString& token) const;

  // Draws the line with its baseline origin at `origin` of a y-up painter, in `color` (the
  // typesetter's colour when invalid, black when neither is set).
  void drawLine(QPainter& painter, const Line& line, const QPointF& origin,
                const QColor& color = QColor()) const;

 private:
  QString text_;
  QFont font_;
  QColor color_;
};

}  // namespace kvp
