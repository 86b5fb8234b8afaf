/*
 * Holds the text styles and helpers that report tables share. The constructor prepares the styles
 * used for measuring and drawing; the second header and special styles are set up only when a
 * subclass calls their initializers. amountText and percentText turn values into text, empty when
 * there is nothing to show, and drawMark paints the ranked band behind a row.
 */
#include "KvReportGeneralContentSubview.h"

#include "Decimal.h"
#include "FontTable.h"
#include "KvCCurrencyManager.h"
#include "KvCNumberFormatter.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <cmath>

namespace {
const QColor kDarkRed = QColor::fromRgbF(0.7f, 0.0f, 0.0f, 1.0f);
}

KvReportGeneralContentSubview::KvReportGeneralContentSubview(const QRectF& frame,
                                                             KvCDReport* report)
    : KvReportGeneralSubview(frame, report) {
  const QColor black = Qt::black;
  QColor soft = black;
  soft.setAlphaF(0.7f);
  mainHeaderAttributes = KvReportTextStyle::named(QStringLiteral("HelveticaNeue-UltraLight"), 24,
                                                  black, Qt::AlignLeft, Qt::ElideRight);
  headerAttributes = KvReportTextStyle::named(QStringLiteral("HelveticaNeue"), 12, black,
                                              Qt::AlignLeft, Qt::ElideRight);
  // Only the font is replaced when the named one is not available; colour, alignment and elision
  // stay.
  if (!kvp::FontTable::fontWithName(QStringLiteral("HelveticaNeue"), 12))
    headerAttributes.font = kvp::FontTable::boldSystemFont(12);
  normalAttributes = KvReportTextStyle::named(QStringLiteral("HelveticaNeue-Light"), 12, black,
                                              Qt::AlignLeft, Qt::ElideRight);
  // The right-aligned styles are copies that differ in alignment alone, so font changes to the
  // left one must come before the copy.
  normalAttributesRight = normalAttributes;
  normalAttributesRight.alignment = Qt::AlignRight;
  moreCatsAttributes = KvReportTextStyle::named(QStringLiteral("HelveticaNeue-Light"), 10, soft,
                                                Qt::AlignLeft, Qt::ElideRight);
  moreCatsAttributesRight = moreCatsAttributes;
  moreCatsAttributesRight.alignment = Qt::AlignRight;
  markerAttributes.font = kvp::FontTable::boldSystemFont(9);
  markerAttributes.color = Qt::white;
  markerAttributes.alignment = Qt::AlignHCenter;
  markerAttributes.elide = Qt::ElideRight;
}

KvReportGeneralContentSubview::~KvReportGeneralContentSubview() = default;

void KvReportGeneralContentSubview::initalizeSecoundHeaderAttributes() {
  secoundHeaderAttributes = KvReportTextStyle::named(QStringLiteral("HelveticaNeue-Light"), 16,
                                                     Qt::black, Qt::AlignLeft, Qt::ElideRight);
}

// Copies the normal styles as they are at this moment; later changes to those do not reach the
// special ones.
void KvReportGeneralContentSubview::initalizeSpecialAttributes() {
  specialAttributes = normalAttributes;
  specialAttributes->color = kDarkRed;
  specialAttributesRight = normalAttributesRight;
  specialAttributesRight->color = kDarkRed;
}

QString KvReportGeneralContentSubview::amountText(const std::optional<kvp::Decimal>& amount,
                                                  const KvCCurrency* currency) {
  if (!amount || amount->isNaN()) return {};
  return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrency(amount, currency);
}

// The value is already in percent and is not multiplied by 100 here. A share of an empty total,
// such as 0 / 0, is not finite and gives an empty text.
QString KvReportGeneralContentSubview::percentText(float percent) {
  if (!std::isfinite(percent)) return {};
  const QString number = KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(
      kvp::Decimal::fromDouble(double(percent)));
  if (number.isEmpty()) return {};
  return QStringLiteral("%1 %").arg(number);
}

// Call it before the row's texts, since the band covers the whole row. extraDistance must already
// hold the marker space, as the bubble's width comes from it.
void KvReportGeneralContentSubview::drawMark(QPainter& painter, double left, double right, double y,
                                             double rowHeight, const QColor& band,
                                             const QColor& bubble, const QString& rank) const {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The band grows upwards only: with y 100, a row height of 15 and an offset of 2 it would span
  // 98 to 115, ending at the row's lower edge.
  const QRectF bandRect(left, y - markerHeightOffset, right - left, rowHeight + markerHeightOffset);
  const double radius = bandRect.height() / 2;
  painter.setBrush(band);
  painter.drawRoundedRect(bandRect, radius, radius);
  const double h = markerAttributes.heightOf(rank);
  // The bubble starts 2 inside the band and ends at left + extraDistance - 6, which leaves 6
  // before a name placed at left + extraDistance.
  const QRectF bubbleRect(left + 2, bandRect.center().y() - h / 2, extraDistance - 8, h);
  painter.setBrush(bubble);
  painter.drawRoundedRect(bubbleRect, h / 2, h / 2);
  // Gives the caller back its pen, brush and render hints before the rank is drawn on top of the
  // bubble.
  painter.restore();
  markerAttributes.draw(painter, bubbleRect, rank);
}
