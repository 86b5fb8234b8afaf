/*
 * Draws the purse box from stored amounts: a caption at the top, three rows of limits under it and
 * the balance in large type at the bottom. The setters only store a value and ask for a repaint;
 * formatting waits until paintEvent calls textForAmount, so the currency and the amounts may be
 * set in any order.
 */
#include "KvOsxSmartCardGeldKarteView.h"

#include "KvCNumberFormatter.h"
#include "KvOsxSmartCardBox.h"
#include "Localization.h"
#include "UprightDrawing.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

KvOsxSmartCardGeldKarteView::KvOsxSmartCardGeldKarteView(const QRectF& frame, QWidget* parent)
    : kvp::View<QWidget>(parent) {
  setFrame(frame);
}

KvOsxSmartCardGeldKarteView::~KvOsxSmartCardGeldKarteView() = default;

// update() only schedules a paint, so setting all the values in a row normally costs a single
// repaint.
void KvOsxSmartCardGeldKarteView::setAmount(const std::optional<kvp::Decimal>& amount) {
  amount_ = amount;
  update();
}

void KvOsxSmartCardGeldKarteView::setMaxAmount(const std::optional<kvp::Decimal>& amount) {
  maxAmount_ = amount;
  update();
}

void KvOsxSmartCardGeldKarteView::setMaxTransactionAmount(
    const std::optional<kvp::Decimal>& amount) {
  maxTransaction_ = amount;
  update();
}

void KvOsxSmartCardGeldKarteView::setMaxTransactionWithoutMACAmount(
    const std::optional<kvp::Decimal>& amount) {
  maxTransactionWithoutMAC_ = amount;
  update();
}

void KvOsxSmartCardGeldKarteView::setCurrency(const QString& currency) {
  currency_ = currency;
  update();
}

QString KvOsxSmartCardGeldKarteView::textForAmount(
    const std::optional<kvp::Decimal>& amount) const {
  if (!amount) return QStringLiteral("?");
  const QString text = KvCNumberFormatter::standardNumberFormatter()->stringFromNumber(*amount);
  if (text.isEmpty()) return QStringLiteral("?");
  // The no-break space keeps the number and its currency together, and without a currency nothing
  // is appended.
  return currency_.isEmpty() ? text : text + QChar(0x00A0) + currency_;
}

void KvOsxSmartCardGeldKarteView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  applyViewTransform(painter);
  const QRectF b = bounds();
  const QColor blue = kvsmartcardbox::blue();
  const double x = b.x(), y = b.y(), w = b.width(), h = b.height();
  kvsmartcardbox::drawFrame(painter, b, blue);
  kvp::UprightDrawing::drawText(
      painter, QRectF(x, y + h - 26, w, 18), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
      kvp::tr("_CARD_NAME_WITH_ELECTRONIC_PRUSE_APP"), kvsmartcardbox::boldFont(12), blue);
  const QFont small = kvsmartcardbox::plainFont(11);
  const QFontMetricsF metrics(small);
  const QString values[3] = {textForAmount(maxAmount_), textForAmount(maxTransaction_),
                             textForAmount(maxTransactionWithoutMAC_)};
  const char* const labels[3] = {"_CARD_MAX_AMOUNT_DESC", "_CARD_MAX_TRANSACTION_AMOUNT_DESC",
                                 "_CARD_MAX_TRANSACTION_AMOUNT_WITHOUT_MAC_DESC"};
  // The widest of the three values sets the column for all rows, so the numbers line up on the
  // right. Rounding up keeps a fraction of a pixel from cutting the widest one.
  double column = 0;
  for (const QString& value : values) column = std::max(column, metrics.horizontalAdvance(value));
  column = std::ceil(column);
  // With w = 200 and a column of 50, the values start at 142 and end 8 before the edge. The labels
  // get 200 - 20 - 50 = 130, from 8 to 138, which leaves a gap of 4.
  const double columnX = std::round(x + w - 8 - column);
  const double firstRow = y + h - 44;
  for (int row = 0; row < 3; ++row) {
    // y grows upwards, so later rows subtract. In a box 128 high the rows stand at 84, 66 and 48,
    // between the caption at 102 and the balance, which ends at 40.
    const double rowY = firstRow - 18 * row;
    const QString value = metrics.elidedText(values[row], Qt::ElideRight, column);
    kvp::UprightDrawing::drawText(painter, QRectF(columnX, rowY, column, 14),
                                  Qt::AlignRight | Qt::AlignVCenter, value, small, blue);
    // Amounts that fill the box leave the label no room; the clamp keeps its width from going
    // negative.
    const double labelWidth = std::max(0.0, w - 20 - column);
    const QString label = metrics.elidedText(kvp::tr(labels[row]), Qt::ElideRight, labelWidth);
    kvp::UprightDrawing::drawText(painter, QRectF(x + 8, rowY, labelWidth, 14),
                                  Qt::AlignLeft | Qt::AlignVCenter, label, small, blue);
  }
  kvp::UprightDrawing::drawText(painter, QRectF(x, y, w, 40), Qt::AlignCenter,
                                textForAmount(amount_), kvsmartcardbox::boldFont(28), blue);
}
