/*
 * Draws a line of text and then its spans through a QPainter, and resolves the colour and font it
 * needs. Parsing fills the font and position fields; drawing turns them into a QFont, which is
 * cached per device resolution. Spans are owned here and point back to their text, which they ask
 * for definitions and fills.
 */
#include "SVGText.h"

#include "SVGGroup.h"
#include "SVGLinearGradient.h"
#include "SVGRadialGradient.h"
#include "SVGSolidColor.h"
#include "SVGTextTSpan.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>

#include <cmath>

SVGText::SVGText() = default;
SVGText::~SVGText() = default;

// Spans are left out because each needs a pointer to its new owner; copyTextContentFrom adds them
// once the copy exists. The cached font starts empty.
SVGText::SVGText(const SVGText& other)
    : SVGStandardElement(other),
      text_(other.text_),
      position_(other.position_),
      font_size_(other.font_size_),
      font_family_name_(other.font_family_name_) {}

void SVGText::copyTextContentFrom(const SVGText& other) {
  for (const auto& span : other.tSpanObjects_) {
    std::unique_ptr<SVGStandardElement> copy = span->copyWithZone();
    // The cast holds because a span's copyWithZone builds an SVGTextTSpan. That call copies nested
    // spans too.
    add_tSpan_object(std::unique_ptr<SVGTextTSpan>(static_cast<SVGTextTSpan*>(copy.release())));
  }
}

std::unique_ptr<SVGStandardElement> SVGText::copyWithZone() const {
  std::unique_ptr<SVGText> copy(new SVGText(*this));
  copy->copyTextContentFrom(*this);
  return copy;
}

bool SVGText::parseSVGElement(const SVGAttributes& attributes) {
  // The cached font was built from the old size and family.
  cachedFont_.reset();
  const auto size = attributes.constFind(QStringLiteral("font-size"));
  if (size != attributes.constEnd()) font_size_ = numberFromString(*size);
  const auto family = attributes.constFind(QStringLiteral("font-family"));
  if (family != attributes.constEnd()) {
    QString name = *family;
    while (name.startsWith(u'\'')) name.remove(0, 1);
    while (name.endsWith(u'\'')) name.chop(1);
    font_family_name_ = name;
  }
  const auto x = attributes.constFind(QStringLiteral("x"));
  const auto y = attributes.constFind(QStringLiteral("y"));
  if (x != attributes.constEnd() && y != attributes.constEnd()) {
    position_ = QPointF(numberFromString(*x), numberFromString(*y));
  }
  SVGStandardElement::parseSVGElement(attributes);
  return true;
}

SVGTextTSpan* SVGText::add_tSpan_object(std::unique_ptr<SVGTextTSpan> span) {
  if (!span) return nullptr;
  if (tSpanObjects_.empty()) tSpanObjects_.reserve(2);
  span->setSuper_SVGText(this);
  tSpanObjects_.push_back(std::move(span));
  return tSpanObjects_.back().get();
}

const SVGDefinition* SVGText::defObjectForKey(const QString& name) const {
  // A nested span climbs from text to text until the outermost one asks its group.
  if (const auto* span = dynamic_cast<const SVGTextTSpan*>(this)) {
    if (span->super_SVGText()) return span->super_SVGText()->defObjectForKey(name);
  }
  return superGroup() ? superGroup()->defObjectForKey(name) : nullptr;
}

QColor SVGText::colorForText() const {
  if (fillForbidden()) return {};
  QColor color;
  const QString url = fillURL();
  if (!url.isEmpty()) {
    const SVGDefinition* definition = defObjectForKey(url);
    if (const auto* linear = dynamic_cast<const SVGLinearGradient*>(definition)) {
      // Text is drawn with one pen colour, so a gradient is reduced to its first stop.
      color = linear->colorForStopAtIndex(0);
    } else if (const auto* radial = dynamic_cast<const SVGRadialGradient*>(definition)) {
      color = radial->colorForStopAtIndex(0);
    } else if (const auto* solid = dynamic_cast<const SVGSolidColor*>(definition)) {
      color = solid->color();
    }
  }
  if (!color.isValid()) color = fillColor();
  if (!color.isValid()) return {};
  // Fill opacity 0.5 and opacity 0.5 give alpha 0.25. At 1 or more the colour keeps its own alpha.
  const double alpha = fillOpacity() * opacityToDraw();
  if (alpha >= 1.0) return color;
  if (alpha >= 0.0) {
    color.setAlphaF(float(alpha));
    return color;
  }
  return {};
}

QFont SVGText::fontToDraw(double dpi) const {
  QFont font;
  if (!font_family_name_.isEmpty() && QFontDatabase::hasFamily(font_family_name_)) {
    font = QFont(font_family_name_);
  } else {
    font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  }
  // Font sizes are user units; a point size would grow with the device's resolution.
  const double points = font_size_ * 72.0 / (dpi > 0.0 ? dpi : 72.0);
  // At 96 dpi, 12 units become 12 × 72 / 96 = 9 points. Qt rejects point sizes of zero or less, so
  // unusable sizes get a tiny one instead.
  if (std::isfinite(points) && points > 0.0 && points < 1e6)
    font.setPointSizeF(points);
  else
    font.setPointSizeF(0.01);
  return font;
}

void SVGText::drawInCGContext(QPainter& context) const {
  context.save();
  // Combines with the painter's current transform instead of replacing it.
  context.setTransform(transform(), true);
  if (!text_.isEmpty() && !fillForbidden() && std::isfinite(font_size_) && font_size_ > 0.0) {
    const QColor color = colorForText();
    const double dpi = context.device() ? context.device()->logicalDpiY() : 72.0;
    if (!cachedFont_ || cachedFontDpi_ != dpi) {
      cachedFont_ = fontToDraw(dpi);
      cachedFontDpi_ = dpi;
    }
    const QFont& font = *cachedFont_;
    context.setFont(font);
    // A text without colour draws in the default black, as text drawing without a colour does.
    context.setPen(color.isValid() ? color : QColor(Qt::black));
    const QFontMetricsF metrics(font, context.device());
    // drawText expects the baseline, which is the top of the line box plus the ascent: y 100, size
    // 20 and ascent 18 give 98.
    context.drawText(QPointF(position_.x(), position_.y() - font_size_ + metrics.ascent()), text_);
  }
  // Runs even when this text is empty or unfilled, and before restore so that the spans stay in
  // its coordinates.
  for (const auto& span : tSpanObjects_) span->drawInCGContext(context);
  context.restore();
}
