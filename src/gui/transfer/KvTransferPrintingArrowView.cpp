#include "KvTransferPrintingArrowView.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>

#include <algorithm>

#include "KvColor.h"

KvTransferPrintingArrowView::KvTransferPrintingArrowView(const QRectF& frame, QWidget* parent)
    : KvView(frame, parent) {}

KvTransferPrintingArrowView::~KvTransferPrintingArrowView() = default;

void KvTransferPrintingArrowView::drawRect(QPainter& painter, const QRectF& /*dirty*/) {
  const QRectF b = bounds();
  const double m = std::min(b.width(), b.height());
  const double t = 0.3 * m;  // shaft thickness
  const double d = 0.2 * m;  // how far the head stands out beside the shaft
  const double h = 0.5 * m;  // shaft length
  QPolygonF arrow;
  if (arrowRight_) {
    const double cy = b.y() + b.height() * 0.5;
    arrow << QPointF(0, cy - t / 2) << QPointF(h, cy - t / 2) << QPointF(h, cy - t / 2 - d)
          << QPointF(m, cy) << QPointF(h, cy + t / 2 + d) << QPointF(h, cy + t / 2)
          << QPointF(0, cy + t / 2);
  } else {
    const double cx = b.x() + b.width() * 0.5;
    arrow << QPointF(cx, 0) << QPointF(cx + t / 2 + d, h) << QPointF(cx + t / 2, h)
          << QPointF(cx + t / 2, m) << QPointF(cx - t / 2, m) << QPointF(cx - t / 2, h)
          << QPointF(cx - t / 2 - d, h);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  // Half the theme's text colour: plain black would vanish beside the form on a dark panel.
  QColor colour = KvColor::kavaroMainFontColor().systemColor();
  colour.setAlphaF(0.5);
  painter.setBrush(colour);
  painter.drawPolygon(arrow);
  painter.restore();
}
