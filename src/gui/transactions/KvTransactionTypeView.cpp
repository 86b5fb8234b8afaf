/*
 * Keeps a short text with an optional font and colour and paints it centred in a thin rounded
 * frame. The setters return early on an unchanged value and otherwise request a repaint; unset
 * values are looked up when they are needed. Painting goes through a static function that depends
 * on no view, so a row can draw the same stamp without creating one.
 */
#include "KvTransactionTypeView.h"

#include <QtGui/QFont>

#include "FontTable.h"
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <cmath>

#include "NotificationCenter.h"

KvTransactionTypeView::KvTransactionTypeView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {
  // An unset colour is looked up while painting, so a repaint is enough to pick up the new theme.
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr, [this](const kvp::Notification&) { update(); },
      this);
  setAccessibleDescription(QStringLiteral(""));
}

KvTransactionTypeView::~KvTransactionTypeView() = default;

void KvTransactionTypeView::setKindString(const QString& text) {
  if (text == kindString_) return;
  kindString_ = text;
  setAccessibleName(text);
  update();
}

QFont KvTransactionTypeView::font() const {
  if (font_) return *font_;
  return defaultFont();
}

QFont KvTransactionTypeView::defaultFont() { return kvp::FontTable::boldSystemFont(9); }

double KvTransactionTypeView::neededWidthForText(const QString& text, const QFont& font) {
  // The 8 points leave 4 on each side of the centred text; an empty stamp keeps just this margin.
  if (text.isEmpty()) return 8;
  return QFontMetricsF(font).horizontalAdvance(text) + 8;
}

void KvTransactionTypeView::setFont(const std::optional<QFont>& font) {
  if (font == font_) return;
  font_ = font;
  update();
}

KvColor KvTransactionTypeView::color() const {
  return color_ ? *color_ : KvColor::kavaroSimpleCheckBoxColor();
}

void KvTransactionTypeView::setColor(const std::optional<KvColor>& color) {
  if (color == color_) return;
  color_ = color;
  update();
}

void KvTransactionTypeView::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  update();
}

QSizeF KvTransactionTypeView::neededTextSize() const {
  if (kindString_.isEmpty()) return QSizeF();
  const QFontMetricsF metrics(font());
  return QSizeF(metrics.horizontalAdvance(kindString_), metrics.height());
}

void KvTransactionTypeView::drawRect(QPainter& painter, const QRectF&) {
  drawStamp(painter, bounds(), kindString_, font(),
            (selected_ ? KvColor::kavaroOrganizerSelectedFontColor() : color()).systemColor());
}

void KvTransactionTypeView::drawStamp(QPainter& painter, const QRectF& bounds, const QString& text,
                                      const QFont& font, const QColor& c) {
  // The pen is 1 wide and centred on its path, so the half-point inset keeps the frame inside the
  // bounds.
  const QRectF inset = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setRenderHint(QPainter::Antialiasing);
  if (!text.isEmpty()) {
    const QFontMetricsF metrics(font);
    const double th = metrics.height();
    // Rounding puts the text on a whole position: in bounds 14 high, text of height 11 gives 1.5
    // and starts at 2.
    const QRectF rect(inset.x(), std::round((inset.height() - th) / 2 + inset.y()), inset.width(),
                      th);
    painter.setFont(font);
    painter.setPen(c);
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
                     metrics.elidedText(text, Qt::ElideMiddle, rect.width()));
  }
  painter.setPen(QPen(c, 1));
  painter.setBrush(Qt::NoBrush);
  painter.drawRoundedRect(inset, 2, 2);
}
