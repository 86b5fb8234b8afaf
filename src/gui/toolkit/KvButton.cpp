#include "KvButton.h"

#include <QtGui/QPainter>

#include "SVGData.h"
#include "SVGViewPainter.h"

KvButton::KvButton(const QRectF& frame, QWidget* parent) : kvp::View<QPushButton>(parent) {
  setFlat(true);
  setFocusPolicy(Qt::NoFocus);
  applyFrame(frame);
}

KvButton::~KvButton() = default;

void KvButton::setSvgNamed(const QString& name) {
  svgData_ = SVGData::svgNamed(name);
  update();
}

void KvButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  if (svgData_) {
    SVGViewPainter::drawSVGDataInBounds(painter, svgData_.get(), QRectF(rect()), true);
  } else {
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
}
