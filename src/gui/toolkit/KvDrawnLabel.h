#pragma once

#include <QtCore/QRectF>
#include <QtGui/QFont>

#include <memory>

#include "KvColor.h"

class QPainter;
class QTextLayout;

// The text of a label without a widget of its own: what `KvLabel` shows and how it draws it,
// for a view that draws several texts in one paint. The frame is the place the label would
// have in that view (y down); `draw` paints the text there exactly as a `KvLabel` with that
// frame paints itself. A one-line text keeps its laid-out line between paints, so a repaint
// with the same text, font and width shapes nothing. Main thread only.
class KvDrawnLabel {
 public:
  KvDrawnLabel();
  KvDrawnLabel(KvDrawnLabel&& other) noexcept;
  KvDrawnLabel& operator=(KvDrawnLabel&& other) noexcept;
  ~KvDrawnLabel();

  const QString& text() const { return text_; }
  // A null text is stored as ""; answers whether the text changed.
  bool setText(const QString& text);
  const KvColor& textColor() const { return textColor_; }
  void setTextColor(const KvColor& color) { textColor_ = color; }
  const QFont& font() const { return font_; }
  void setFont(const QFont& font) {
    font_ = font;
    lineHeight_ = -1;
  }
  // 0 wrap at words, 1 wrap at characters, 2 clip, 3 truncate the head, 4 truncate the tail,
  // 5 truncate the middle.
  int lineBreakMode() const { return lineBreakMode_; }
  void setLineBreakMode(int mode) { lineBreakMode_ = mode; }
  Qt::Alignment alignment() const { return alignment_; }
  void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
  const QRectF& frame() const { return frame_; }
  void setFrame(const QRectF& frame) { frame_ = frame; }

  // The size the text needs when wrapped at words at `width`, rounded up; (0, 0) without text.
  QSizeF currentNeededSizeForWidth(double width) const;
  // Where the text is drawn in the bounds (y down): vertically centred, y never below 0.
  QRectF titleRectForBounds(const QRectF& bounds) const;
  // Draws the text in a label of `size` whose top left corner is the painter's origin.
  void drawInSize(QPainter& painter, const QSizeF& size) const;
  // Draws the text at the frame in a painter of the view that holds the frame, placed and
  // clipped on whole pixels as a label widget of that frame would be. The painter may be left
  // with the label's font and text colour.
  void draw(QPainter& painter) const;
  // The whole-pixel rectangle a widget of `frame` takes in its flipped superview.
  static QRect widgetRectForFrame(const QRectF& frame);

 private:
  struct LaidOutLine;
  int textFlags() const;
  // Draws a one-line text from the kept layout (made again when what it shows changed). False
  // when the text needs Qt's general text drawing: wrapping modes, line breaks, tabs, length
  // variants, decorations, right-to-left painters or a device with another resolution.
  bool drawLaidOutLine(QPainter& painter, const QRectF& rect) const;
  // The kept one-line layout for `rect` in the painter's font, made again when what it shows
  // changed; null when the text needs Qt's general text drawing.
  const QTextLayout* laidOutLine(QPainter& painter, const QRectF& rect) const;
  struct PlacedLine {
    QRectF bounds;   // the line's natural width and height
    QPointF origin;  // where the line is drawn
  };
  PlacedLine placeLine(const QPainter& painter, const QTextLayout& layout,
                       const QRectF& rect) const;
  // `draw` of a one-line text in a painter without a clip of its own: sets the label's font and
  // colour, clips to the label and draws, and leaves the painter without a clip. False when the
  // text needs Qt's general text drawing (nothing drawn).
  bool drawLineInPlace(QPainter& painter, const QRect& place) const;

  mutable std::unique_ptr<LaidOutLine> line_;
  QString text_;
  KvColor textColor_;
  QFont font_;
  QRectF frame_;
  mutable double lineHeight_ = -1;  // of the font, while known
  Qt::Alignment alignment_ = Qt::AlignLeft;
  int lineBreakMode_ = 4;
};
