#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <optional>

#include "KvColor.h"

class KvAmountDrawingObject;
class KvCDCategory;
class KvCDEntry;
class QFont;
class QPainter;

// Drawing helpers the rows of the transaction list share: the inspector border (a plain line or,
// on a selected row, a notch towards the inspector), the colours of colour flags and new-import
// marks, and the localised texts of the core table. Main thread only.
class KvTransactionListDrawing {
 public:
  // The theme's "kavaroInspectorBorderColor"; none when the theme lacks it.
  static std::optional<KvColor> inspectorBorderColor();
  // Draws the border at the right edge of `bounds`: the notch on a selected (dark) row, else a
  // 1-point line. Nothing when the theme has no border colour.
  static void drawInspectorBorder(QPainter& painter, const QRectF& bounds, bool notch);
  // The mark colour of an entry: its flag colour, or the new-import blue for a new entry without
  // flag colour; none otherwise.
  static std::optional<KvColor> markColorForEntry(const KvCDEntry* entry);
  // The colour of a flag colour code 1…9; none for 0 and other codes.
  static std::optional<KvColor> flagColor(qint64 code);
  static QString core(const char* key);
  // The named SVG resource in `color` (border colour `border` when given) at `size` points and
  // `ratio`; where the resource is missing, a plain drawn stand-in of the same meaning, and for
  // a name neither the resources hold nor drawsSymbolInCode knows, a transparent image.
  static QImage symbolImage(const QString& name, const KvColor& color, const QSizeF& size,
                            double ratio, const std::optional<KvColor>& border = std::nullopt);

  // ---- Rows that draw their parts themselves, each part as its own view drew it ----
  // Puts the painter in the state a view's painter starts in: no antialiasing but for text,
  // full opacity, `font`, a default pen and no brush.
  static void resetPainterForPart(QPainter& painter, const QFont& font);
  // The amount at `frame` (in the row, y down), as an amount view of that frame draws it. The
  // painter may be left reset for a part.
  static void drawAmountAt(QPainter& painter, const KvAmountDrawingObject& amount,
                           const QRectF& frame, const QFont& font);
  // The symbol of `category` at `frame`, as a category symbol view of that frame draws it.
  // Whether symbolImage draws `name` itself when the resources lack it.
  static bool drawsSymbolInCode(const QString& name);
  static void drawCategorySymbolAt(QPainter& painter, KvCDCategory* category, double opacity,
                                   const QRectF& frame);

 private:
  static QImage drawSymbolImage(const QString& name, const KvColor& color, const QSizeF& size,
                                double ratio, const std::optional<KvColor>& border);
};
