#include "KvPopoverFrame.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <algorithm>
#include <cmath>

#include "KvColor.h"

#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

KvPopoverFrame::KvPopoverFrame() : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void KvPopoverFrame::mousePressEvent(QMouseEvent* event) {
  if (rect().contains(event->position().toPoint())) {
    QWidget::mousePressEvent(event);
    return;
  }
  // The toolkit passes the press that closes a popup on only where it could grab the pointer,
  // so the first click after a popover was lost elsewhere. It is always handed on here, once:
  // the toolkit's own replay is turned off for it.
  setAttribute(Qt::WA_NoMouseReplay);
  const QPointF global = event->globalPosition();
  const Qt::MouseButton button = event->button();
  const Qt::MouseButtons buttons = event->buttons();
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  QWidget::mousePressEvent(event);  // closes the popover
  if (isVisible() || anchorOnScreen_.contains(global.toPoint())) return;
  // The window under the press; off every screen (a window larger than its screen) no window
  // is found there, and the window the popover belongs to takes the press it covers.
  QWindow* handle = nullptr;
  if (const QWidget* under = QApplication::widgetAt(global.toPoint())) {
    handle = under->window() != this ? under->window()->windowHandle() : nullptr;
  } else if (QWindow* owner = windowHandle() ? windowHandle()->transientParent() : nullptr) {
    if (owner->isVisible() && owner->geometry().contains(global.toPoint())) handle = owner;
  }
  if (!handle) return;
  // A window behind a modal one takes no click.
  const QWidget* modal = QApplication::activeModalWidget();
  if (modal && modal->windowHandle() != handle) return;
  const QPointF local = handle->mapFromGlobal(global);
  // Sent at once, through the window as any press goes, so it comes before the release that
  // follows it. The closed popover lives on until the click is over.
  QMouseEvent press(QEvent::MouseButtonPress, local, local, global, button, buttons, modifiers);
  clickTakenBy_ = handle;
  if (QWindow* own = windowHandle()) own->installEventFilter(this);
  QCoreApplication::sendEvent(handle, &press);
}

void KvPopoverFrame::showEvent(QShowEvent* event) {
  clickTakenBy_ = nullptr;
  QWidget::showEvent(event);
}

bool KvPopoverFrame::handsOnAClick() const {
  return clickTakenBy_ && QGuiApplication::mouseButtons() != Qt::NoButton;
}

bool KvPopoverFrame::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (watched != windowHandle() || isVisible() || !clickTakenBy_ ||
      (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
    return QWidget::eventFilter(watched, event);
  // The pointer was the open bubble's while the press was being handled: the window system
  // reports there what the user did meanwhile (a machine slower than the hand letting go), and
  // the toolkit would give it to the closed bubble. The window that took the press gets the
  // rest of the click, so a row pressed there is chosen when the button comes up.
  const auto* mouse = static_cast<const QMouseEvent*>(event);
  const QPointer<QWindow> target = clickTakenBy_;
  if (mouse->buttons() == Qt::NoButton) clickTakenBy_ = nullptr;
  if (type == QEvent::MouseMove && mouse->buttons() == Qt::NoButton) return true;
  const QPointF global = mouse->globalPosition();
  const QPointF local = target->mapFromGlobal(global);
  QMouseEvent handed(type, local, local, global, mouse->button(), mouse->buttons(),
                     mouse->modifiers());
  QCoreApplication::sendEvent(target, &handed);
  return true;
}

void KvPopoverFrame::setArrowSide(ArrowSide side) {
  if (side == arrowSide_) return;
  arrowSide_ = side;
  updateMask();
  update();
}

void KvPopoverFrame::setArrowOffset(double offset) {
  if (offset == arrowOffset_) return;
  arrowOffset_ = offset;
  updateMask();
  update();
}

QSize KvPopoverFrame::frameSizeForContentSize(const QSizeF& content) const {
  const bool across = arrowSide_ == ArrowSide::Left || arrowSide_ == ArrowSide::Right;
  const double width = content.width() + 2 * kInset + (across ? kArrowLength : 0);
  const double height = content.height() + 2 * kInset + (across ? 0 : kArrowLength);
  return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

QPoint KvPopoverFrame::contentOrigin() const {
  const int arrow = int(kArrowLength);
  const int inset = int(kInset);
  return QPoint(inset + (arrowSide_ == ArrowSide::Left ? arrow : 0),
                inset + (arrowSide_ == ArrowSide::Top ? arrow : 0));
}

QPointF KvPopoverFrame::arrowTip() const {
  const double w = width();
  const double h = height();
  const auto along = [this](double length) {
    const double room = std::max(0.0, length / 2 - kRadius - kArrowHalfWidth);
    return length / 2 + std::clamp(arrowOffset_, -room, room);
  };
  switch (arrowSide_) {
    case ArrowSide::Left:
      return QPointF(0, along(h));
    case ArrowSide::Right:
      return QPointF(w, along(h));
    case ArrowSide::Top:
      return QPointF(along(w), 0);
    case ArrowSide::Bottom:
      return QPointF(along(w), h);
  }
  return QPointF();
}

QPainterPath KvPopoverFrame::bubblePath() const {
  QRectF body(QPointF(0, 0), QSizeF(size()));
  switch (arrowSide_) {
    case ArrowSide::Left:
      body.setLeft(kArrowLength);
      break;
    case ArrowSide::Right:
      body.setRight(body.right() - kArrowLength);
      break;
    case ArrowSide::Top:
      body.setTop(kArrowLength);
      break;
    case ArrowSide::Bottom:
      body.setBottom(body.bottom() - kArrowLength);
      break;
  }
  QPainterPath path;
  path.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
  const QPointF tip = arrowTip();
  QPolygonF arrow;
  switch (arrowSide_) {
    case ArrowSide::Left:
    case ArrowSide::Right: {
      const double base = arrowSide_ == ArrowSide::Left ? body.left() + 1 : body.right() - 1;
      arrow << QPointF(base, tip.y() - kArrowHalfWidth) << tip
            << QPointF(base, tip.y() + kArrowHalfWidth);
      break;
    }
    case ArrowSide::Top:
    case ArrowSide::Bottom: {
      const double base = arrowSide_ == ArrowSide::Top ? body.top() + 1 : body.bottom() - 1;
      arrow << QPointF(tip.x() - kArrowHalfWidth, base) << tip
            << QPointF(tip.x() + kArrowHalfWidth, base);
      break;
    }
  }
  QPainterPath arrowPath;
  arrowPath.addPolygon(arrow);
  arrowPath.closeSubpath();
  return path.united(arrowPath).simplified();
}

void KvPopoverFrame::updateMask() {
  // Without a compositor a translucent window shows black around the bubble: shape it.
  setMask(QRegion(bubblePath().toFillPolygon().toPolygon()));
}

void KvPopoverFrame::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateMask();
}

void KvPopoverFrame::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(KvColor::kavaroPopUpBorderColor().systemColor(), 1));
  painter.setBrush(KvColor::kavaroPopUpBGColor().systemColor());
  painter.drawPath(bubblePath());
}
