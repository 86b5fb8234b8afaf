#include "KvPromptFocus.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

void KvPromptFocus::focusFirstField(QWidget* field, std::function<void()> focus) {
  if (!field) return;
  if (KvPromptFocus* earlier = watching(field)) earlier->stop();
  // Owned by the field: it goes with the field at the latest.
  auto* watcher = new KvPromptFocus(field, std::move(focus));
  watcher->focusField();
}

KvPromptFocus* KvPromptFocus::watching(const QWidget* field) {
  if (!field) return nullptr;
  for (QObject* child : field->children())
    if (auto* watcher = dynamic_cast<KvPromptFocus*>(child); watcher && watcher->window_)
      return watcher;
  return nullptr;
}

KvPromptFocus::KvPromptFocus(QWidget* field, std::function<void()> focus)
    : QObject(field), field_(field), window_(field->window()), focus_(std::move(focus)) {
  // The whole application: the window's activation, and a key or click anywhere, which ends
  // the watch.
  if (QCoreApplication* app = QCoreApplication::instance()) app->installEventFilter(this);
}

KvPromptFocus::~KvPromptFocus() {
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
}

bool KvPromptFocus::fieldHasFocus() const {
  const QWidget* focus = QApplication::focusWidget();
  return field_ && focus && (focus == field_ || field_->isAncestorOf(focus));
}

void KvPromptFocus::focusField() {
  if (!field_ || !window_) return;
  if (!fieldHasFocus()) {
    if (focus_)
      focus_();
    else
      field_->setFocus(Qt::OtherFocusReason);
  }
  if (!window_->isActiveWindow()) {
    window_->raise();
    window_->activateWindow();
  }
}

void KvPromptFocus::refocusSoon() {
  if (queued_) return;
  queued_ = true;
  // After this turn: the activation under way restores the window's own focus first.
  QTimer::singleShot(0, this, [this] {
    queued_ = false;
    if (field_ && window_ && window_->isActiveWindow() && field_->isVisible() && !fieldHasFocus())
      focusField();
  });
}

void KvPromptFocus::stop() {
  if (!window_) return;
  window_ = nullptr;
  if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
  deleteLater();
}

bool KvPromptFocus::eventFilter(QObject* watched, QEvent* event) {
  if (!window_ || !field_) {
    stop();
    return QObject::eventFilter(watched, event);
  }
  switch (event->type()) {
    case QEvent::WindowActivate:
      if (watched == window_.data()) refocusSoon();
      break;
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
      // The user acts: from now on the keyboard goes where the user puts it.
      stop();
      break;
    case QEvent::Hide:
      if (watched == field_.data() || watched == window_.data()) stop();
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}
