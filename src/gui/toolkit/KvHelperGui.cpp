/*
 * Builds spoken amounts, looks up the focused widget inside a view and paints the decorations of
 * input controls. The two background functions differ only in the corner and fade length they pass
 * to drawEdgeDecoration, which draws each of its two lines through drawFadingLine. The drawing
 * helpers restore the painter's state before they return. The one thing kept between calls is the
 * number formatter of each thread.
 */
#include "KvHelperGui.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QWidget>

#include "FirstResponder.h"
#include "KvCCurrency.h"
#include "KvCCurrencyManager.h"
#include "KvColor.h"
#include "Localization.h"
#include "NumberFormatter.h"

std::optional<QString> KvHelperGui::stringByRemovingSoftHyphensFromString(
    const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString result = *text;
  result.remove(QChar(0x00AD));
  return result;
}

QString KvHelperGui::speechableStringForAmountWithCurrency(
    const std::optional<kvp::Decimal>& amount, const QString& isoCode) {
  if (!amount || amount->isNaN()) return kvp::tr("_UNKNOWN");
  kvp::Decimal cents2;
  // Rounding comes before the split so that a carry reaches the whole part: 12.999 becomes 13.00,
  // then 13 and 0 cents. Splitting first would leave 12 with 100 cents.
  kvp::Decimal::round(cents2, *amount, 2, kvp::RoundingMode::Plain);
  kvp::Decimal integral;
  // The direction follows the sign so that the whole part is cut towards zero: -3.25 splits into
  // -3 and a rest of -0.25, which abs() turns into 25 cents.
  kvp::Decimal::round(integral, cents2, 0,
                      cents2.isNegative() ? kvp::RoundingMode::Up : kvp::RoundingMode::Down);
  const long long cents = (cents2 - integral).abs().multiplyingByPowerOf10(2).toLongLong();
  // Opening a spell-out formatter parses its whole rule set: every amount view of a scrolled
  // list asks, so each thread keeps one (it rebuilds itself when the locale changes).
  thread_local kvp::NumberFormatter formatter;
  if (formatter.numberStyle() != kvp::NumberFormatter::Style::SpellOut)
    formatter.setNumberStyle(kvp::NumberFormatter::Style::SpellOut);
  // Soft hyphens are only hints for line breaking and must not reach the screen reader inside a
  // number word.
  const QString integralWords =
      stringByRemovingSoftHyphensFromString(formatter.stringFromNumber(integral))
          .value_or(QString());
  const QString centWords =
      stringByRemovingSoftHyphensFromString(formatter.stringFromNumber(kvp::Decimal(cents)))
          .value_or(QString());
  const QString conjunction = kvp::Localization::localizedString(
      QStringLiteral("_AND"), QStringLiteral("KvCoreLocalizable"), QString());
  const auto currency = KvCCurrencyManager::sharedCurrencyForIsoCode(isoCode);
  if (currency) {
    // The arg() overload taking several strings fills its places in one pass, so a percent sign
    // inside a currency name is not taken for a place marker.
    if (cents == 0) return QStringLiteral("%1 %2").arg(integralWords, currency->name());
    const QString subunit = currency->subunit_name();
    if (!subunit.isEmpty()) {
      return QStringLiteral("%1 %2 %3 %4 %5")
          .arg(integralWords, currency->name(), conjunction, centWords, subunit);
    }
    // Without a subunit name the cents are still spoken, just with no unit after them.
    return QStringLiteral("%1 %2 %3 %4")
        .arg(integralWords, currency->name(), conjunction, centWords);
  }
  // An unknown ISO code gives the number words alone; zero cents are left out here as well.
  if (cents == 0) return integralWords;
  return QStringLiteral("%1 %2 %3").arg(integralWords, conjunction, centWords);
}

QWidget* KvHelperGui::findFirstResponderInViewHierachie(const QWidget* view) {
  QWidget* responder =
      kvp::FirstResponder::firstResponderOfWindow(kvp::FirstResponder::windowOf(view));
  if (!responder) return nullptr;
  // isAncestorOf is false for the widget itself, hence the separate comparison with `view`.
  if (responder == view || view->isAncestorOf(responder)) return responder;
  return nullptr;
}

namespace {

// One fading 1-pt line: `strip` is clipped, the gradient runs from `start` to `end` and stays
// solid up to `solid` of the way.
void drawFadingLine(QPainter& painter, const QRectF& strip, const QPointF& start,
                    const QPointF& end, double solid, const QColor& color) {
  painter.save();
  // Intersecting keeps a clip the caller has already set; replacing it could paint outside the
  // caller's area.
  painter.setClipRect(strip, Qt::IntersectClip);
  QLinearGradient gradient(start, end);
  QColor clear = color;
  clear.setAlphaF(0);
  gradient.setColorAt(0, color);
  // With `solid` at 0.8 a line of 100 points keeps the full colour for 80 and fades over the last
  // 20. At 0 the fade starts at once.
  if (solid > 0) gradient.setColorAt(solid, color);
  gradient.setColorAt(1, clear);
  painter.fillRect(strip, gradient);
  painter.restore();
}

void drawEdgeDecoration(QPainter& painter, const QRectF& r, bool flipped, bool focused,
                        bool rightSide, double solidFraction) {
  const QColor color =
      (focused ? KvColor::kavaroFocusColor() : KvColor::kavaroTextFieldBorderColor()).systemColor();
  // `top` is the visual top: the smallest y in flipped coordinates, the largest in unflipped ones.
  // The side line therefore fades downwards on screen in both cases.
  const double top = flipped ? r.y() : r.y() + r.height();
  const double bottom = flipped ? r.y() + r.height() : r.y();
  const double sideX = rightSide ? r.x() + r.width() - 1 : r.x();
  // Only a line longer than 50 points gets a solid part; one of 50 or less fades along its whole
  // length.
  drawFadingLine(painter, QRectF(sideX, r.y(), 1, r.height()), QPointF(0, top), QPointF(0, bottom),
                 r.height() > 50 ? solidFraction : 0, color);
  const QRectF topStrip = flipped ? QRectF(r.x(), r.y(), r.width(), 1)
                                  : QRectF(r.x(), r.y() + r.height() - 1, r.width(), 1);
  // The top line starts at the same corner as the side line, so the two meet in full colour there
  // and fade away from each other.
  const QPointF from(rightSide ? r.x() + r.width() : r.x(), 0);
  const QPointF to(rightSide ? r.x() : r.x() + r.width(), 0);
  drawFadingLine(painter, topStrip, from, to, r.width() > 50 ? solidFraction : 0, color);
}

}  // namespace

void KvHelperGui::drawInspectorInputControlBackgroundWithContextInRectFlippedFocused(
    QPainter& context, const QRectF& rect, bool flipped, bool focused) {
  drawEdgeDecoration(context, rect, flipped, focused, false, 0.8);
}

void KvHelperGui::drawAmountEditorBackgroundWithContextInRectFlippedFocused(QPainter& context,
                                                                            const QRectF& rect,
                                                                            bool flipped,
                                                                            bool focused) {
  drawEdgeDecoration(context, rect, flipped, focused, true, 0.6);
}

void KvHelperGui::drawFocusRingWithMask(QPainter& painter, const QPainterPath& mask) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The pen is centred on the path, so the ring reaches one point to either side of `mask`.
  painter.setPen(QPen(KvColor::kavaroFocusColor().colorWithNewAlpha(0.6).systemColor(), 2));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(mask);
  painter.restore();
}

bool KvHelperGui::isNumeric(const QString& text) {
  for (const QChar c : text) {
    // Comparing with the ASCII range rejects signs, separators and spaces, and also the digits of
    // other scripts, which QChar::isDigit would accept.
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}
