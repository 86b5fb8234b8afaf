/*
 * Paints the split count, a frame and an arrow in one colour, bypassing the base button's
 * painting. The setters store a value and ask for a repaint, and paintEvent works out the geometry
 * from the current bounds. It also records where the number went and how it was shortened, so
 * those two values are empty until the first paint.
 */
#include "KvSplitEntryButton.h"

#include <QtGui/QFont>

#include "FontTable.h"
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

#include "KvTransactionListDrawing.h"
#include "NotificationCenter.h"

KvSplitEntryButton::KvSplitEntryButton(const QRectF& frame, QWidget* parent)
    : KvButton(frame, parent), color_(KvColor::kavaroSimpleCheckBoxColor()) {
  setHighlightColor(KvColor::kavaroMainFontColor());
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { colorThemeDidChange(); }, this);
}

void KvSplitEntryButton::setCountOfSplits(unsigned count) {
  if (count == countOfSplits_) return;
  countOfSplits_ = count;
  update();
}

void KvSplitEntryButton::setOpened(bool opened) {
  if (opened == opened_) return;
  opened_ = opened;
  update();
}

void KvSplitEntryButton::setColor(const std::optional<KvColor>& color) {
  color_ = color ? *color : KvColor::kavaroSimpleCheckBoxColor();
  update();
}

// The colours are held as copies and must be fetched again for the new theme. This also replaces a
// colour given to setColor, which therefore lasts until the next theme change.
void KvSplitEntryButton::colorThemeDidChange() {
  color_ = KvColor::kavaroSimpleCheckBoxColor();
  setHighlightColor(KvColor::kavaroMainFontColor());
  update();
}

void KvSplitEntryButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF b = bounds();
  // The highlight colour applies while the button is highlighted and has one; otherwise color_ is
  // used.
  const QColor c = (isHighlighted() && highlightColor() ? *highlightColor() : color_).systemColor();
  // The arrows: a 12-point square at the right, turned a quarter while opened.
  const QRectF arrows(b.right() - 15, b.top() + (b.height() - 12) / 2, 12, 12);
  const QImage arrow = KvTransactionListDrawing::symbolImage(QStringLiteral("split_arrows.svg"),
                                                             KvColor::colorWithSystemColor(c),
                                                             arrows.size(), devicePixelRatioF());
  painter.save();
  // Moving the origin to the arrow's centre makes the rotation turn it in place, which is why it
  // is then drawn from -6 to 6.
  painter.translate(arrows.center());
  if (opened_) painter.rotate(90);
  painter.drawImage(QRectF(-6, -6, 12, 12), arrow);
  painter.restore();
  // Half a unit inwards, so the line of width 1 lies wholly inside the bounds.
  const QRectF inset = b.adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(c, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(inset, 4, 4);
  const QFont font = kvp::FontTable::boldSystemFont(12);
  const QFontMetricsF metrics(font);
  const QString text = QString::number(countOfSplits_);
  const double edge = b.right() - 15;
  // The number gets the space up to the arrow less 4, and no less than zero. With bounds 40 wide
  // the edge is 25 and the limit 20.5. A number 7 wide starts at 0.5 + (24.5 - 7) / 2 + 2 = 11.25,
  // while one at the limit starts at 4.5 and ends exactly at the edge.
  const double width =
      std::max(0.0, std::min(metrics.horizontalAdvance(text), edge - inset.left() - 4));
  const double x = inset.left() + (edge - inset.left() - width) / 2 + 2;
  numberRect_ = QRectF(x, std::ceil((inset.height() - metrics.height()) / 2 + inset.top()), width,
                       metrics.height());
  // The extra 0.5 keeps rounding from shortening a number that just fits.
  numberText_ = metrics.elidedText(text, Qt::ElideRight, width + 0.5);
  painter.setFont(font);
  painter.setPen(c);
  painter.drawText(numberRect_, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, numberText_);
}
