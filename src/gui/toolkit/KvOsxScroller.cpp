#include "KvOsxScroller.h"

#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QStyleOptionSlider>

#include <typeinfo>

KvOsxScroller::KvOsxScroller(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {
  setAttribute(Qt::WA_OpaquePaintEvent, false);
}

bool KvOsxScroller::isCompatibleWithOverlayScrollers() const {
  return typeid(*this) == typeid(KvOsxScroller);
}

void KvOsxScroller::setBackgroundColor(const std::optional<KvColor>& color) {
  backgroundColor_ = color;
  update();
}

void KvOsxScroller::setBorderColor(const KvColor& color) {
  borderColor_ = color;
  update();
}

void KvOsxScroller::drawKnobSlotInRect(QPainter& painter, const QRectF& slot) const {
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(slot, backgroundColor_.value_or(KvColor::kavaroTransactionListBackgroundColor())
                             .systemColor());
  const QColor border = borderColor_.systemColor();
  const double w = width();
  const double h = height();
  if (bottom_) painter.fillRect(QRectF(0, h - 1, w, 1), border);
  if (left_) painter.fillRect(QRectF(0, 0, 1, h), border);
  if (right_) painter.fillRect(QRectF(w - 1, 0, 1, h), border);
  if (top_) painter.fillRect(QRectF(0, 0, w, 1), border);
  painter.restore();
}

void KvOsxScroller::paintEvent(QPaintEvent* event) {
  if (event->rect().isEmpty()) return;
  QPainter painter(this);
  drawKnobSlotInRect(painter, QRectF(rect()));
  QStyleOptionSlider option;
  initStyleOption(&option);
  option.subControls = QStyle::SC_ScrollBarSlider;
  style()->drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, this);
}
