/*
 * Shows a content view in a translucent tool window that fades in over a parent window and fades
 * out before it deletes itself. The order is setContentView, addAsChildWindowToWindow, then
 * closeWindow, whose timer ends in removeAsChildAndClose. Since that last step calls deleteLater,
 * the window must be created with new. The QPointer members turn null when the parent window, the
 * content or the watcher is destroyed first.
 */
#include "KvOsxQuickSelectionMenuContentWindow.h"

#include <QtCore/QPropertyAnimation>
#include <QtCore/QCoreApplication>
#include <QtCore/QTimer>
#include <QtGui/QKeyEvent>
#include <QtGui/QWindow>

#include <functional>

#include "KvOsxClickNotificationView.h"

namespace {

constexpr int kFadeMilliseconds = 250;

}  // namespace

KvOsxQuickSelectionMenuContentWindow::KvOsxQuickSelectionMenuContentWindow()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_NoSystemBackground);
  setGeometry(0, 0, 10, 10);
}

KvOsxQuickSelectionMenuContentWindow::~KvOsxQuickSelectionMenuContentWindow() {
  // The watcher is a child of the parent window, so destroying this window would not remove it.
  if (notificationView_) delete notificationView_.data();
  // Unparented here because QWidget's destructor deletes the children it still has.
  if (content_) content_->setParent(nullptr);
}

KvOsxClickNotificationView* KvOsxQuickSelectionMenuContentWindow::notificationView() const {
  return notificationView_;
}

void KvOsxQuickSelectionMenuContentWindow::setContentView(QWidget* view) {
  if (content_ && content_ != view) content_->setParent(nullptr);
  content_ = view;
  if (view) {
    view->setParent(this);
    view->move(0, 0);
    // Changing the parent hides a widget, so it must be shown again.
    view->show();
  }
}

void KvOsxQuickSelectionMenuContentWindow::fadeTo(double opacity) {
  auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
  fade->setDuration(kFadeMilliseconds);
  // Starts from the present opacity, so closing at 0.4 fades from 0.4 to 0 without a jump.
  fade->setStartValue(windowOpacity());
  fade->setEndValue(opacity);
  fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void KvOsxQuickSelectionMenuContentWindow::addAsChildWindowToWindow(
    QWidget* parent, const std::function<void()>& place) {
  parentWindow_ = parent;
  setWindowOpacity(0);
  if (parent) {
    // Forces the native window into being; windowHandle() may be null before that, and the
    // transient parent would not be set.
    winId();
    if (windowHandle() && parent->windowHandle())
      windowHandle()->setTransientParent(parent->windowHandle());
    notificationView_ =
        new KvOsxClickNotificationView(QRectF(QPointF(0, 0), QSizeF(parent->size())), parent);
    notificationView_->setAutoresizingMask(kvp::ViewWidthSizable | kvp::ViewHeightSizable);
    notificationView_->raise();
    notificationView_->show();
  }
  if (place) place();
  show();
  raise();
  fadeTo(1);
}

void KvOsxQuickSelectionMenuContentWindow::keyPressEvent(QKeyEvent* event) {
  QWidget* target = parentWindow_ ? parentWindow_->focusWidget() : nullptr;
  if (!target) target = parentWindow_;
  if (!target || !target->isVisible()) {
    QWidget::keyPressEvent(event);
    return;
  }
  // Keys go to the parent's focus widget, or to the parent itself when nothing has focus; the
  // copy's accepted state is carried back below.
  QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(),
                 event->isAutoRepeat(), ushort(event->count()));
  QCoreApplication::sendEvent(target, &copy);
  event->setAccepted(copy.isAccepted());
}

void KvOsxQuickSelectionMenuContentWindow::setClickNotificationDelegate(
    KvOsxClickNotificationProtocol* delegate) {
  // Has an effect only while a watcher exists, that is after addAsChildWindowToWindow and before
  // closeWindow.
  if (notificationView_) notificationView_->setNotificationDelegate(delegate);
}

void KvOsxQuickSelectionMenuContentWindow::closeWindow() {
  if (notificationView_) {
    // Cleared first so no click is reported while closing; deleteLater allows closing from within
    // the watcher's own callback.
    notificationView_->setNotificationDelegate(nullptr);
    notificationView_->hide();
    notificationView_->deleteLater();
    notificationView_ = nullptr;
  }
  setAttribute(Qt::WA_TransparentForMouseEvents);
  fadeTo(0);
  // The window itself is the timer's context: a window gone earlier takes the call with it.
  QTimer::singleShot(kFadeMilliseconds + 100, this, [this] { removeAsChildAndClose(); });
}

void KvOsxQuickSelectionMenuContentWindow::removeAsChildAndClose() {
  if (windowHandle()) windowHandle()->setTransientParent(nullptr);
  // Content is released before the window is deleted, so it outlives it.
  if (content_) {
    content_->hide();
    content_->setParent(nullptr);
    content_ = nullptr;
  }
  close();
  deleteLater();
}
