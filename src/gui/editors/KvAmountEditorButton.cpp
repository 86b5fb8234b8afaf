/*
 * Shows the sign of an amount as a clickable plus or minus, using the check box's on state as the
 * only store of the sign. Painting goes through drawCheckboxAndText, which picks the signs and
 * their places and leaves the strokes to the two draw methods. A fixed sign colour overrides the
 * user's colours for both signs.
 */
#include "KvAmountEditorButton.h"

#include "Layer.h"

#include <QtGui/QPainter>

#include <cmath>

KvAmountEditorButton::KvAmountEditorButton(const QRectF& frame, QWidget* parent)
    : KvCheckbox(frame, parent) {
  setState(0);
  // The button draws itself: the check box's own box and tick layers go.
  if (rootLayer()) {
    // Works on a copy of the list, since removing a layer from its parent changes the list being
    // walked.
    const auto layers = rootLayer()->sublayers();
    for (const auto& layer : layers) layer->removeFromSuperlayer();
  }
}

void KvAmountEditorButton::setIsPositive(bool positive) {
  setState(positive ? 1 : 0);
  update();
}

void KvAmountEditorButton::setIsMultivalue(bool multivalue) {
  isMultivalue_ = multivalue;
  update();
}

// Follows the on state when no colour is fixed, so callers must set the state before they read it.
KvColor KvAmountEditorButton::signColor() const {
  if (signColor_) return *signColor_;
  return isPositive() ? KvColor::kavaroPositiveColor() : KvColor::kavaroNegativeColor();
}

void KvAmountEditorButton::setSignColor(const std::optional<KvColor>& color) {
  signColor_ = color;
  update();
}

void KvAmountEditorButton::drawPlusInRect(QPainter& painter, const QRectF& rect) const {
  const QColor color = (signColor_ ? *signColor_ : KvColor::kavaroPositiveColor()).systemColor();
  // Flat caps end the strokes exactly at the edges of the rectangle.
  painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(rect.left(), rect.center().y()),
                   QPointF(rect.right(), rect.center().y()));
  painter.drawLine(QPointF(rect.center().x(), rect.bottom()),
                   QPointF(rect.center().x(), rect.top()));
}

void KvAmountEditorButton::drawMinusInRect(QPainter& painter, const QRectF& rect) const {
  const QColor color = (signColor_ ? *signColor_ : KvColor::kavaroNegativeColor()).systemColor();
  painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(QPointF(rect.left(), rect.center().y()),
                   QPointF(rect.right(), rect.center().y()));
}

void KvAmountEditorButton::drawCheckboxAndText(QPainter& painter) {
  const QRectF b(bounds());
  painter.save();
  if (isMultivalue_) {
    // The signs sit on the diagonal, the current one at the bottom right: a width of 25 gives half
    // = 13, one sign at 0,0 and the other at 13,13. Only the width is used, so the button should
    // be square.
    const double half = std::round(b.width() / 2);
    const QRectF first(b.topLeft(), QSizeF(half, half));
    const QRectF second(b.topLeft() + QPointF(half, half), QSizeF(half, half));
    drawPlusInRect(painter, isPositive() ? second : first);
    drawMinusInRect(painter, isPositive() ? first : second);
  } else {
    const QRectF rect = b.adjusted(4, 4, -4, -4);
    if (isPositive())
      drawPlusInRect(painter, rect);
    else
      drawMinusInRect(painter, rect);
  }
  painter.restore();
}
