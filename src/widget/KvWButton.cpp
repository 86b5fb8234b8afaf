/*
 * Paints a push button by hand and passes its click on to one stored callback. The setters store
 * state and request a repaint; paintEvent then chooses picture or title, and focusInEvent decides
 * whether a focus ring may show.
 */
#include "KvWButton.h"

#include <QtGui/QFocusEvent>
#include <QtGui/QPainter>

KvWButton::KvWButton(const QRectF& frame, QWidget* parent) {
  if (parent) setParent(parent);
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
  if (!frame.isNull()) setFrame(frame);
  // action_ is looked up at click time, so setAction can replace it later; with an empty function
  // a click does nothing.
  connect(this, &QAbstractButton::clicked, this, [this] {
    if (action_) action_();
  });
}

void KvWButton::setTitle(const QString& title) {
  setText(title);
  setAccessibleName(title);
  update();
}

void KvWButton::setImage(const QImage& image) {
  image_ = image;
  update();
}

void KvWButton::setAction(std::function<void()> action) { action_ = std::move(action); }

// Leaves 8 pixels at either side and 3 above and below the centred title: text 50 wide and 14 high
// gives 66 by 20.
QSize KvWButton::sizeHint() const {
  const QFontMetrics metrics(font());
  return QSize(metrics.horizontalAdvance(text()) + 16, metrics.height() + 6);
}

void KvWButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF bounds = rect();
  if (!image_.isNull()) {
    painter.drawImage(bounds, image_);
  } else {
    // A faint rounded plate shows where the button is on the dark panel.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, isDown() ? 70 : 40));
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.setPen(Qt::white);
    painter.drawText(bounds, Qt::AlignCenter, text());
  }
  if (hasFocus() && keyboardFocus_) {
    painter.setPen(QPen(QColor(255, 255, 255, 160), 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(bounds.adjusted(1, 1, -1, -1), 4, 4);
  }
}

void KvWButton::focusInEvent(QFocusEvent* event) {
  keyboardFocus_ =
      event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  kvp::View<QAbstractButton>::focusInEvent(event);
}
