/*
 * Paints a vertical blend of two title-bar colours over a fixed 40 pt, worked out afresh from the
 * bounds at every paint, so a resize needs no stored state brought up to date.
 */
#include "KvOsxSplitViewDividerSimulationView.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>

#include "KvColor.h"

KvOsxSplitViewDividerSimulationView::KvOsxSplitViewDividerSimulationView(const QRectF& frame,
                                                                         QWidget* parent)
    : kvp::View<QWidget>(parent) {
  applyFrame(frame);
}

KvOsxSplitViewDividerSimulationView::~KvOsxSplitViewDividerSimulationView() = default;

void KvOsxSplitViewDividerSimulationView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRectF b = bounds();
  painter.setClipRect(b);
  // Padded: below the start point (40 pt down) the border colour continues.
  QLinearGradient gradient(QPointF(0, b.y() + 40), QPointF(0, b.y()));
  gradient.setSpread(QGradient::PadSpread);
  // The gradient runs upwards, so stop 0 is its lower end: with bounds starting at 0, y 20 is an
  // even mix and y 40 is fully the border colour.
  gradient.setColorAt(0, KvColor::kavaroWinTitleBarBorderColor().systemColor());
  gradient.setColorAt(1, KvColor::kavaroWinTitleBarBackgroundColor2().systemColor());
  painter.fillRect(b, gradient);
}
