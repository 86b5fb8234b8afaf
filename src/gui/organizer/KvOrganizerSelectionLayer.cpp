/*
 * Fills the layer with a vertical gradient between two theme colours and draws a line along each
 * edge, reading the colours at every draw so that a theme change needs no more than a redraw
 * request.
 */
#include "KvOrganizerSelectionLayer.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include "KvColor.h"
#include "NotificationCenter.h"

KvOrganizerSelectionLayer::KvOrganizerSelectionLayer() {
  kvp::NotificationCenter::defaultCenter().addObserver(
      KvColor::themeChangedNotification(), nullptr,
      [this](const kvp::Notification&) { reloadTheme(); }, &observerContext_);
}

KvOrganizerSelectionLayer::~KvOrganizerSelectionLayer() = default;

void KvOrganizerSelectionLayer::reloadTheme() { setNeedsDisplay(); }

void KvOrganizerSelectionLayer::drawInContext(QPainter& painter) {
  const QRectF b = bounds();
  const KvColor s = KvColor::kavaroOrganizerSelectionColor();
  const KvColor d = KvColor::kavaroOrganizerSelectionShadowColor();
  painter.save();
  painter.setClipRect(b);
  // The painter runs in the layer's y-up space: the selection colour sits at the maximum-y edge.
  QLinearGradient gradient(QPointF(b.x(), b.bottom()), QPointF(b.x(), b.top()));
  gradient.setColorAt(0, s.systemColor());
  gradient.setColorAt(1, d.systemColor());
  painter.fillRect(b, gradient);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPen pen(s.shadowWithLevel(0.1).systemColor());
  pen.setWidthF(1);
  painter.setPen(pen);
  // The half-point offset keeps the 1-wide line whole inside the clip: in bounds from 0 to 20 this
  // one, at 19.5, covers 19 to 20, and the other, at 0.5, covers 0 to 1.
  painter.drawLine(QPointF(b.left(), b.bottom() - 0.5), QPointF(b.right(), b.bottom() - 0.5));
  pen.setColor(d.shadowWithLevel(0.1).systemColor());
  painter.setPen(pen);
  painter.drawLine(QPointF(b.left(), b.top() + 0.5), QPointF(b.right(), b.top() + 0.5));
  painter.restore();
  Layer::drawInContext(painter);
}
