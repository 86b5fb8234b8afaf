#pragma once

#include "Decimal.h"
#include "KvColor.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>
#include <optional>

class QPainter;
class QTextLayout;

// The engine that draws a shown (never edited) amount: the amount with its currency in the
// user's formatting, coloured by its sign with the user's amount colours, optionally on a small
// rounded gradient box, with "≈ " for estimated values, a warning sign in front, or the
// multiple-values hint or another text instead of a number. Drawing always uses top-down
// coordinates.
class KvAmountDrawingObject {
 public:
  KvAmountDrawingObject();

  const std::optional<kvp::Decimal>& numValue() const { return numValue_; }
  // Stores the value, clears the multiple-values hint and rebuilds the text.
  void setNumValue(const std::optional<kvp::Decimal>& value);
  const QString& currencySymbol() const { return currencySymbol_; }
  void setCurrencySymbol(const QString& code);
  const std::optional<KvColor>& color() const { return color_; }
  void setColor(const std::optional<KvColor>& color) { color_ = color; }
  const std::optional<KvColor>& fontColor() const { return fontColor_; }
  void setFontColor(const std::optional<KvColor>& color) { fontColor_ = color; }
  const QString& fontName() const { return fontName_; }
  void setFontName(const QString& name);
  double staticFontSize() const { return staticFontSize_; }
  void setStaticFontSize(double size);
  bool showMultibelValues() const { return showMultibelValues_; }
  void setShowMultibelValues(bool show);
  // A text shown instead of the amount (an amount that cannot be given, with the reason);
  // empty shows the amount.
  const QString& substituteText() const { return substituteText_; }
  void setSubstituteText(const QString& text);
  bool isCircaValue() const { return isCircaValue_; }
  void setIsCircaValue(bool circa);
  bool showWarning() const { return showWarning_; }
  void setShowWarning(bool show);
  const QImage& warningImage() const { return warningImage_; }
  bool hideBackground() const { return hideBackground_; }
  void setHideBackground(bool hide);
  bool drawFlipped() const { return drawFlipped_; }
  void setDrawFlipped(bool flipped) { drawFlipped_ = flipped; }

  QSizeF neededSize() const { return neededSize_; }
  const QString& stringValue() const { return stringValue_; }
  QFont font() const;
  // The fixed colour, else the user's negative, positive or neutral amount colour by sign.
  KvColor basicColor() const;
  // x 7, vertically centred, 14 × 14, whatever the bounds' origin and width.
  static QRectF warningSignRectForBounds(const QRectF& bounds);
  // The three colours of the box's gradient (top, at 0.35, bottom) and its border colour.
  struct BoxColors {
    KvColor top, middle, bottom, border;
  };
  BoxColors boxColors() const;

  void configureForThinTextStyle();
  void updateStringValue();
  void calculateNeededSize();
  void drawInContextWithBoundsShouldUseFontSubPixelAAL(QPainter& painter, const QRectF& bounds,
                                                       bool subPixel) const;

 private:
  std::optional<kvp::Decimal> numValue_;
  QString currencySymbol_;
  QString stringValue_;
  std::optional<KvColor> color_;
  std::optional<KvColor> fontColor_;
  QString fontName_;
  double staticFontSize_ = 24;
  bool showMultibelValues_ = false;
  QString substituteText_;
  bool isCircaValue_ = false;
  bool showWarning_ = false;
  QImage warningImage_;
  bool hideBackground_ = true;
  QSizeF neededSize_{20, 18};
  bool drawFlipped_ = true;
  // Draws the measured line where Qt's drawing of the text in `rect` (right and vertically
  // centred) puts it; false when that drawing must decide: eliding, special characters,
  // another direction, font or resolution.
  bool drawMeasuredLine(QPainter& painter, const QRectF& rect) const;

  // The text and font last measured, with the measured advance and line height, and the line
  // laid out in that font: it gives the advance and is what paints draw, so a new amount is
  // shaped once (null when the text needs Qt's general drawing).
  QString measuredText_;
  std::shared_ptr<const QTextLayout> measuredLine_;
  int measuredDpi_ = 0;
  QString measuredFontName_;
  double measuredFontSize_ = -1;
  double measuredWidth_ = 0;
  double measuredHeight_ = 0;
  // The font of fontName_ and staticFontSize_ with its metrics, made when first asked after a
  // change: looking the font up and loading its engine again cost as much as the measuring.
  struct FontAndMetrics;
  const FontAndMetrics& fontAndMetrics() const;
  mutable std::shared_ptr<const FontAndMetrics> fontAndMetrics_;
};
