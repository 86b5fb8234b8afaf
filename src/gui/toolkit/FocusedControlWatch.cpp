/*
 * Installs itself as event filter on one control at a time and turns each resize of it into a
 * queued call of reveal_.
 */
#include "FocusedControlWatch.h"

#include <QtCore/QEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace kvp {

FocusedControlWatch::FocusedControlWatch(Reveal reveal, QObject* parent)
    : QObject(parent), reveal_(std::move(reveal)) {}

FocusedControlWatch::~FocusedControlWatch() { watch(nullptr); }

void FocusedControlWatch::watch(QWidget* control) {
  if (control == control_.data()) return;
  // The old control must lose the filter before control_ is overwritten, as nothing else remembers
  // it.
  if (control_) control_->removeEventFilter(this);
  control_ = control;
  if (control_) control_->installEventFilter(this);
}

bool FocusedControlWatch::eventFilter(QObject* object, QEvent* event) {
  if (object == control_.data() && event->type() == QEvent::Resize) {
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Read again when the queued call runs: by then the control may be destroyed, replaced
          // or without focus.
          QWidget* control = control_;
          const QWidget* focus = QApplication::focusWidget();
          if (control && focus && (control == focus || control->isAncestorOf(focus)))
            reveal_(control);
        },
        Qt::QueuedConnection);
  }
  return QObject::eventFilter(object, event);
}

}  // namespace kvp
