/*
 * Draws label–value tables around a centre line and turns report figures into amount texts. A
 * derived block prepares the string pairs, for instance with amountOfKey, and hands them to
 * drawLabelValueRows when it paints. Rows advance by lineHeight plus lineDistance, so a height
 * measured for the block has to use the same two values or the last rows no longer fit.
 */
#include "KvReportGeneralOverviewSubview.h"

#include "Decimal.h"
#include "KvCCurrencyManager.h"

#include <QtGui/QPainter>

#include <algorithm>

KvReportGeneralOverviewSubview::KvReportGeneralOverviewSubview(const QRectF& frame,
                                                               KvCDReport* report)
    : KvReportGeneralSubview(frame, report) {
  normalAttributes = KvReportTextStyle::named(QStringLiteral("HelveticaNeue-Light"), 12, Qt::black,
                                              Qt::AlignRight, Qt::ElideMiddle);
}

KvReportGeneralOverviewSubview::~KvReportGeneralOverviewSubview() = default;

void KvReportGeneralOverviewSubview::drawLabelValueRows(QPainter& painter,
                                                        const QList<QPair<QString, QString>>& rows,
                                                        bool capFirstValue,
                                                        const QRectF& dirty) const {
  const QRectF b = reportBounds();
  const double centre = b.x() + b.width() / 2;
  // In a block 300 wide at x 0 the centre is 150 and half is 140, so a label 200 wide is cut to
  // 140 and spans 6 to 146.
  const double half = centre - (b.x() + 10);
  KvReportTextStyle valueStyle = normalAttributes;
  valueStyle.alignment = Qt::AlignLeft;
  double y = b.y() + 10;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    const QSizeF label = normalAttributes.sizeOf(rows[i].first);
    const double w = std::max(0.0, std::min(half, label.width()));
    const double h = lineHeight();
    // Only the rows in the area are drawn: a printed page holds no text it does not show.
    if (!QRectF(b.x(), y, b.width(), h).intersects(dirty)) {
      // A skipped row still advances y, otherwise the rows after it would move up on a partial
      // repaint.
      y += h + lineDistance;
      continue;
    }
    normalAttributes.draw(painter, QRectF(centre - 4 - w, y, w, h), rows[i].first);
    const QSizeF value = valueStyle.sizeOf(rows[i].second);
    const double vw = i == 0 && capFirstValue ? std::min(value.width(), half) : value.width();
    valueStyle.draw(painter, QRectF(centre + 4, y, vw, h), rows[i].second);
    y += h + lineDistance;
  }
}

double KvReportGeneralOverviewSubview::lineHeight() const {
  return normalAttributes.heightOf(QStringLiteral("Wj"));
}

QString KvReportGeneralOverviewSubview::amountOfKey(const QVariantMap& info, const char* key,
                                                    const QString& currency) {
  const QVariant value = info.value(QString::fromLatin1(key));
  kvp::Decimal amount;
  // A missing or unconvertible value keeps the default amount, which is formatted like any other;
  // NaN returns an empty text instead.
  if (value.isValid() && value.canConvert<kvp::Decimal>()) amount = value.value<kvp::Decimal>();
  if (amount.isNaN()) return {};
  return KvCCurrencyManager::sharedManager().standardAmountStringWithAndCurrencyCode(amount,
                                                                                     currency);
}
