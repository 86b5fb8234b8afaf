#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <optional>

#include "KvColor.h"
#include "TextRange.h"

class QFont;
class QImage;
class QPainter;
struct KvPrintAttributedString;

// The drawing toolbox of printed pages: strings in rectangles with alignment (0 left, 1 right,
// 2 centred), line breaking (0 wrap at words, 4 truncate the tail) and colour, strings spread
// one character per box for paper forms, text measuring and fitting, solid, dashed and dotted
// lines, rounded rectangles and images. Lengths are points with y growing downward. Every
// drawing operation saves the painter's state before and restores it after; a null painter
// draws nothing but the text operations still answer their sizes. Text is black unless a colour
// is given. Ranges always end on grapheme boundaries, so a split never cuts a surrogate pair or a
// combining sequence. Stateless; main thread (fonts).
class KvPrintHelper {
 public:
  KvPrintHelper() = delete;

  static void drawLineFromToSegmentedInContextThickness(const QPointF& from, const QPointF& to,
                                                        bool segmented, QPainter* context,
                                                        double thickness);
  static void drawPuncationLineFromToInContextThickness(const QPointF& from, const QPointF& to,
                                                        QPainter* context, double thickness);
  static QSizeF drawAttributedStringRectContext(const KvPrintAttributedString& text,
                                                const QRectF& rect, QPainter* context);
  static QSizeF drawStringRectContextFontAlignmentLineBreakModeColor(
      const QString& text, const QRectF& rect, QPainter* context, const QFont& font, int alignment,
      int lineBreakMode, const std::optional<KvColor>& color);
  static QSizeF drawStringRectContextFontAlignmentLineBreakMode(const QString& text,
                                                                const QRectF& rect,
                                                                QPainter* context,
                                                                const QFont& font, int alignment,
                                                                int lineBreakMode);
  static QSizeF drawStringRectContextFontAlignment(const QString& text, const QRectF& rect,
                                                   QPainter* context, const QFont& font,
                                                   int alignment);
  // One character per box: n boxes of width rect.width / n, the text placed by the alignment and
  // each character centred in its box. The result is (characters × box width) × rect height.
  static QSizeF drawStringRectContextFontAlignmentUsesBoxesMaxBoxes(
      const QString& text, const QRectF& rect, QPainter* context, const QFont& font, int alignment,
      bool usesBoxes, qint64 maxBoxes);
  // The bounding size for the width and unlimited height; 0 × 0 for a null text.
  static QSizeF sizeOfStringWidthFontLineBreakMode(const QString& text, double width,
                                                   const QFont& font, int lineBreakMode);
  static QSizeF sizeOfStringWidthFont(const QString& text, double width, const QFont& font);
  // The size of the leading whole lines that fit `maxSize`; their range goes to `range`.
  static QSizeF sizeOfStringMaxSizeFontAlignmentRangeFitSize(const QString& text,
                                                             const QSizeF& maxSize,
                                                             const QFont& font, int alignment,
                                                             kvp::TextRange* range);
  // The leading part of the text that fits width × height; empty at 0 for a negative height.
  static kvp::TextRange stringRangeForSizeFontAlignment(const QString& text, const QSizeF& size,
                                                        const QFont& font, int alignment);
  static void drawRoundedPathWithRectRadiusContext(const QRectF& rect, double radius,
                                                   QPainter* context);
  static void drawImageInRectContext(const QImage& image, const QRectF& rect, QPainter* context);

  // The platform alignment code as Qt flags (unknown codes are left-aligned).
  static int qtAlignment(int alignment);
  // The offset of the grapheme boundary at or before `position` (clamped to the text).
  static qsizetype graphemeBoundaryAtOrBefore(const QString& text, qsizetype position);
};
