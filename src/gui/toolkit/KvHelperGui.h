#pragma once

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <optional>

#include "Decimal.h"

class QPainter;
class QPainterPath;
class QWidget;

// Operations many views share: spoken amounts, soft-hyphen removal, the first-responder search,
// the faint edge decorations behind input controls and the layout margins. Main thread only.
class KvHelperGui {
 public:
  KvHelperGui() = delete;

  // The text without soft hyphens (U+00AD); none for none.
  static std::optional<QString> stringByRemovingSoftHyphensFromString(
      const std::optional<QString>& text);
  // The amount in words for a screen reader ("twelve Euro and thirty-four Cent"); the localised
  // "_UNKNOWN" for none. The amount is rounded to cents first, so 12.999 reads as thirteen.
  static QString speechableStringForAmountWithCurrency(const std::optional<kvp::Decimal>& amount,
                                                       const QString& isoCode);
  // The window's first responder when it is `view` or lies inside it; otherwise null.
  static QWidget* findFirstResponderInViewHierachie(const QWidget* view);
  // Two 1-pt lines along the top and left edge, fading away from the top-left corner.
  static void drawInspectorInputControlBackgroundWithContextInRectFlippedFocused(QPainter& context,
                                                                                 const QRectF& rect,
                                                                                 bool flipped,
                                                                                 bool focused);
  // The same with the corner mirrored: along the top and right edge.
  static void drawAmountEditorBackgroundWithContextInRectFlippedFocused(QPainter& context,
                                                                        const QRectF& rect,
                                                                        bool flipped, bool focused);
  // The keyboard focus ring: a 2-pt line in the theme's focus colour along `mask`, the shape the
  // focused control gives it. The painter's pen and brush are left as they were.
  static void drawFocusRingWithMask(QPainter& painter, const QPainterPath& mask);
  static double kvViewBorderMargin() { return 20.0; }
  static double kvViewMargin() { return 12.0; }
  // True for the empty text and for texts of the ten ASCII digits only.
  static bool isNumeric(const QString& text);
};
