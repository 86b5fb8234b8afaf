/*
 * Turns an amount into a formatted string, measures it and paints it, optionally on a gradient box
 * and with a warning sign. Setters that change the text go through updateStringValue, which picks
 * the string and then calls calculateNeededSize; the font, background and warning setters go
 * straight to the latter. Measuring keeps the shaped line, and drawing reuses it through
 * drawMeasuredLine when painter and rectangle allow, else the painter lays the text out again.
 * Colours are read while drawing, so changing them measures nothing.
 */
#include "KvAmountDrawingObject.h"

#include "FontTable.h"
#include "KvCCurrencyManager.h"
#include "KvOneLineText.h"
#include "Localization.h"
#include "SVGData.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>

#include <cmath>

namespace {

// Besides what Qt's drawing of a text in a rectangle changes, a leading space (it counts for
// the advance but not for the line) and a right-to-left text.
bool amountNeedsGeneralTextDrawing(const QString& text) {
  // front() needs a non-empty text; calculateNeededSize handles the empty string before it asks
  // here.
  return KvOneLineText::needsGeneralDrawing(text) || text.front().isSpace() || text.isRightToLeft();
}

// Null when the layout does not come out as exactly one line; the caller then takes the width from
// the font metrics and the painter lays out the text itself.
std::shared_ptr<const QTextLayout> amountLine(const QString& text, const QFont& font) {
  auto layout = KvOneLineText::layout(text, font, Qt::LeftToRight);
  if (layout->lineCount() != 1) return nullptr;
  return layout;
}

}  // namespace

// Cache entry keyed by name and size. The name is the one asked for, not the family found, so a
// substituted system font still counts as a hit.
struct KvAmountDrawingObject::FontAndMetrics {
  QString name;
  double size;
  QFont font;
  QFontMetricsF metrics;
};

KvAmountDrawingObject::KvAmountDrawingObject() { configureForThinTextStyle(); }

const KvAmountDrawingObject::FontAndMetrics& KvAmountDrawingObject::fontAndMetrics() const {
  // A change of name or size replaces the entry at the next call, so a returned reference must not
  // be kept across such a change.
  if (!fontAndMetrics_ || fontAndMetrics_->name != fontName_ ||
      fontAndMetrics_->size != staticFontSize_) {
    const QFont font = kvp::FontTable::fontWithNameOrSystem(fontName_, staticFontSize_);
    fontAndMetrics_ = std::make_shared<const FontAndMetrics>(
        FontAndMetrics{fontName_, staticFontSize_, font, QFontMetricsF(font)});
  }
  return *fontAndMetrics_;
}

// Writes the fields directly so that the size is computed once for the whole style. During
// construction the text is still empty, which gives 20 × 18.
void KvAmountDrawingObject::configureForThinTextStyle() {
  fontName_ = QStringLiteral("HelveticaNeue-Light");
  staticFontSize_ = 24;
  hideBackground_ = true;
  calculateNeededSize();
}

QFont KvAmountDrawingObject::font() const { return fontAndMetrics().font; }

void KvAmountDrawingObject::setNumValue(const std::optional<kvp::Decimal>& value) {
  numValue_ = value;
  // Must be cleared before the text is rebuilt, because the hint wins over the number there.
  showMultibelValues_ = false;
  updateStringValue();
}

void KvAmountDrawingObject::setCurrencySymbol(const QString& code) {
  currencySymbol_ = code;
  updateStringValue();
}

void KvAmountDrawingObject::setFontName(const QString& name) {
  if (name == fontName_) return;
  fontName_ = name;
  calculateNeededSize();
}

void KvAmountDrawingObject::setStaticFontSize(double size) {
  if (size == staticFontSize_) return;
  staticFontSize_ = size;
  calculateNeededSize();
}

void KvAmountDrawingObject::setShowMultibelValues(bool show) {
  if (show == showMultibelValues_) return;
  showMultibelValues_ = show;
  updateStringValue();
}

void KvAmountDrawingObject::setSubstituteText(const QString& text) {
  if (text == substituteText_) return;
  substituteText_ = text;
  updateStringValue();
}

void KvAmountDrawingObject::setIsCircaValue(bool circa) {
  if (circa == isCircaValue_) return;
  isCircaValue_ = circa;
  updateStringValue();
}

void KvAmountDrawingObject::setHideBackground(bool hide) {
  if (hide == hideBackground_) return;
  hideBackground_ = hide;
  calculateNeededSize();
}

void KvAmountDrawingObject::setShowWarning(bool show) {
  if (show == showWarning_) return;
  showWarning_ = show;
  if (show) {
    warningImage_ = QImage();
    if (auto svg = SVGData::svgNamed(QStringLiteral("svg/warning.svg"))) {
      // Drawn at twice the size so it stays sharp on a doubled display.
      QImage image(28, 28, QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing, true);
      const QRectF box = svg->viewBox();
      if (box.width() > 0 && box.height() > 0) {
        // The smaller ratio fits the whole drawing and the shift centres it: a 56 × 28 view box
        // gives s = 0.5 and is moved down by (28 - 14) / 2 = 7. The last translate brings a view
        // box that does not start at 0,0 to the origin.
        const double s = std::min(28 / box.width(), 28 / box.height());
        painter.translate((28 - box.width() * s) / 2, (28 - box.height() * s) / 2);
        painter.scale(s, s);
        painter.translate(-box.x(), -box.y());
        svg->drawInCGContext(painter);
      }
      painter.end();
      // 28 pixels at ratio 2 count as 14 units, the size of the rectangle from
      // warningSignRectForBounds.
      image.setDevicePixelRatio(2);
      warningImage_ = image;
    }
  } else {
    warningImage_ = QImage();
  }
  // The width for the sign is reserved by the flag alone, even when the svg was not found and no
  // image is drawn.
  calculateNeededSize();
}

void KvAmountDrawingObject::updateStringValue() {
  // The order is the precedence: the multiple-values hint, then the substitute text, then the
  // amount. Only an amount gets the circa sign, and an empty amount string stays empty, so that
  // calculateNeededSize gives it the fixed empty size.
  if (showMultibelValues_) {
    stringValue_ = kvp::tr("_ENTRY_MULTIPLE_VALUES");
  } else if (!substituteText_.isEmpty()) {
    stringValue_ = substituteText_;
  } else {
    stringValue_ = KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(
        numValue_, currencySymbol_);
    if (isCircaValue_ && !stringValue_.isEmpty())
      stringValue_ = QString::fromUtf8("\xe2\x89\x88 ") + stringValue_;
  }
  calculateNeededSize();
}

// Text 50.2 wide and 17.5 high needs 55 × 18 without the box (ceil of 54.2) and 65 × 21 with it
// (ceil of 64.2, and 18 + 3). A warning adds 19 to the width, also for the empty text, which then
// needs 39 × 18.
void KvAmountDrawingObject::calculateNeededSize() {
  if (stringValue_.isEmpty()) {
    neededSize_ = QSizeF(20, 18);
  } else {
    // Shaping the text is the costly part: rows and cells set the same amount, currency or
    // font again and again, and only a new text or font is measured again.
    if (stringValue_ != measuredText_ || fontName_ != measuredFontName_ ||
        staticFontSize_ != measuredFontSize_) {
      const FontAndMetrics& fm = fontAndMetrics();
      // Decorated fonts get no kept line either, so the painter's own text drawing handles them.
      measuredLine_ = amountNeedsGeneralTextDrawing(stringValue_) || fm.font.underline() ||
                              fm.font.overline() || fm.font.strikeOut()
                          ? nullptr
                          : amountLine(stringValue_, fm.font);
      // Kept so that drawMeasuredLine can refuse a device with another resolution, where the line
      // would have the wrong size.
      measuredDpi_ = fm.metrics.fontDpi();
      measuredWidth_ = measuredLine_ ? measuredLine_->lineAt(0).naturalTextWidth()
                                     : fm.metrics.horizontalAdvance(stringValue_);
      measuredHeight_ = fm.metrics.height();
      measuredText_ = stringValue_;
      measuredFontName_ = fontName_;
      measuredFontSize_ = staticFontSize_;
    }
    const double width = measuredWidth_;
    const double height = measuredHeight_;
    neededSize_ = hideBackground_ ? QSizeF(std::ceil(width + 4), std::ceil(height))
                                  : QSizeF(std::ceil(width + 5 + 5 + 4), std::ceil(height) + 3);
  }
  if (showWarning_) neededSize_.rwidth() += 19;
}

KvColor KvAmountDrawingObject::basicColor() const {
  if (color_) return *color_;
  // A missing amount and a zero both count as sign 0 and take the neutral colour.
  const int sign = !numValue_ || numValue_->isZero() ? 0 : (numValue_->isNegative() ? -1 : 1);
  if (sign < 0) return KvColor::kavaroNegativeColor();
  if (sign > 0) return KvColor::kavaroPositiveColor();
  return KvColor::kavaroNeutralColor();
}

QRectF KvAmountDrawingObject::warningSignRectForBounds(const QRectF& bounds) {
  // Rounding keeps the sign on whole units: height 24 gives y 5, height 21 gives 3.5 and so 4.
  return QRectF(7, std::round(bounds.height() / 2 - 7), 14, 14);
}

KvAmountDrawingObject::BoxColors KvAmountDrawingObject::boxColors() const {
  const KvColor base = basicColor();
  const KvColor shadow = base.shadowWithLevel(0.45);
  return {shadow, base.avgColorWithColor(shadow), base, base.highlightWithLevel(0.1)};
}

void KvAmountDrawingObject::drawInContextWithBoundsShouldUseFontSubPixelAAL(QPainter& painter,
                                                                            const QRectF& bounds,
                                                                            bool subPixel) const {
  painter.save();
  if (!hideBackground_) {
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The half-unit inset puts the middle of the 1-wide border between unit edges, so the line
    // covers whole pixels instead of blurring over two.
    const QRectF box = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 5, 5);
    const BoxColors colors = boxColors();
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setColorAt(0, colors.top.systemColor());
    gradient.setColorAt(0.35, colors.middle.systemColor());
    gradient.setColorAt(1, colors.bottom.systemColor());
    painter.fillPath(path, gradient);
    painter.setPen(QPen(colors.border.systemColor(), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
  } else if (!subPixel) {
    painter.setRenderHint(QPainter::TextAntialiasing, true);
  }
  if (showWarning_ && !warningImage_.isNull())
    painter.drawImage(warningSignRectForBounds(bounds), warningImage_);
  if (!stringValue_.isEmpty()) {
    const KvColor textColor =
        fontColor_ ? *fontColor_ : (hideBackground_ ? basicColor() : KvColor::whiteColor());
    // The height comes from neededSize_, not from the bounds, so in higher bounds the text stays
    // at the top. With the box, the 65 × 21 of the example above leaves a text area of 51 × 17.
    const QRectF rect = hideBackground_
                            ? QRectF(bounds.topLeft(), QSizeF(bounds.width(), neededSize_.height()))
                            : QRectF(7, 2, bounds.width() - 14, neededSize_.height() - 4);
    const QFont& f = fontAndMetrics().font;
    painter.setFont(f);
    painter.setPen(textColor.systemColor());
    // The fallback also covers text too wide for the rectangle, which is cut at its end with an
    // ellipsis.
    if (!drawMeasuredLine(painter, rect)) {
      const QFontMetricsF& metrics = fontAndMetrics().metrics;
      const QString shown = metrics.elidedText(stringValue_, Qt::ElideRight, rect.width());
      painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, shown);
    }
  }
  painter.restore();
}

// The kept line is used only if it was made for the current text, font name and size. The width
// needs one unit to spare: 50.2 in a rectangle 55 wide is drawn from the line, in one 51 wide it
// is left to the painter.
bool KvAmountDrawingObject::drawMeasuredLine(QPainter& painter, const QRectF& rect) const {
  if (!measuredLine_ || measuredText_ != stringValue_ || measuredFontName_ != fontName_ ||
      measuredFontSize_ != staticFontSize_)
    return false;
  // Clearly narrower than the rectangle: eliding keeps the whole text.
  if (measuredWidth_ > rect.width() - 1) return false;
  // In a right-to-left layout Qt mirrors AlignRight, so the position computed below would be on
  // the wrong side.
  const Qt::LayoutDirection direction = painter.layoutDirection();
  if (direction == Qt::RightToLeft) return false;
  // The painter's font is the font resolved for its device: it must measure alike.
  const QPaintDevice* device = painter.device();
  if (!device || device->logicalDpiY() != measuredDpi_ ||
      !(painter.font() == fontAndMetrics().font))
    return false;
  const QTextLine line = measuredLine_->lineAt(0);
  const double height = line.ascent() + line.descent();
  const double natural = line.naturalTextWidth();
  const double y = rect.y() + (rect.height() - height) / 2;
  const QRectF bounds(rect.x() + rect.width() - natural, y, natural, height);
  // The painter's text drawing clips to its rectangle by default. The same clip is set here only
  // when the line sticks out, for example when it is higher than the rectangle, which spares the
  // save and restore otherwise.
  const bool clip = !rect.contains(bounds);
  if (clip) {
    painter.save();
    painter.setClipRect(rect, Qt::IntersectClip);
  }
  line.draw(&painter, QPointF(rect.x() + rect.width() - line.horizontalAdvance(), y));
  if (clip) painter.restore();
  return true;
}
