#pragma once

// Finding the application's windows in the end-to-end tests, and typing into them.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QString>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "KvOsxFieldEditor.h"
#include "KvTextField.h"

namespace kvtest {

// Whether the view or one of its children has the keyboard.
inline bool holds(const QWidget* view) {
  const QWidget* focus = QApplication::focusWidget();
  return view && focus && (view == focus || view->isAncestorOf(focus));
}

// What has the keyboard, for a failing check's message.
inline const char* focusName() {
  const QWidget* focus = QApplication::focusWidget();
  return focus ? focus->metaObject()->className() : "no focus";
}

// The view's window in front with the keys, as a click on it by the user makes it.
inline void activate(QWidget* view) {
  if (!view) return;
  QWidget* window = view->window();
  window->activateWindow();
  QApplication::setActiveWindow(window);
}

// A quick click in the middle of the view, landing on whatever child shows there.
inline void clickOn(QWidget* view) {
  const QPoint middle = view->rect().center();
  QWidget* under = view->childAt(middle);
  QWidget* target = under ? under : view;
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFrom(view, middle));
}

// The alerts on screen, in the order the application made their windows.
inline QList<QWidget*> visibleAlertWindows() {
  QList<QWidget*> windows;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String("KvAlertWindow")) windows << w;
  return windows;
}

// The merge window while it shows, else null.
inline QWidget* mergeWindow() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->objectName() == QLatin1String("KvDatabaseMergeWindow") && top->isVisible()) return top;
  return nullptr;
}

// The part of `w` its window shows, in the window's coordinates: its frame clipped by every
// view holding it.
inline QRect seenRect(const QWidget* w) {
  QRect seen(w->mapTo(w->window(), QPoint(0, 0)), w->size());
  for (const QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
    seen &= QRect(p->mapTo(p->window(), QPoint(0, 0)), p->size());
  return seen;
}

// The whole frame of `w` in its window's coordinates.
inline QRect frameInWindow(const QWidget* w) {
  return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// Whether `shown` (an alert or a sheet) stands over `window`: the window manager keeps it with
// `window` (its transient parent) and its middle lies inside the window's frame.
inline ::testing::AssertionResult standsOver(const QWidget* shown, const QWidget* window) {
  if (!shown || !window) return ::testing::AssertionFailure() << "no window";
  const QWindow* handle = shown->windowHandle();
  if (!handle || handle->transientParent() != window->windowHandle())
    return ::testing::AssertionFailure() << "not kept with its window";
  const QRect frame = shown->frameGeometry();
  const QRect under = window->frameGeometry();
  if (!under.contains(frame.center()))
    return ::testing::AssertionFailure()
           << "at " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
           << frame.height() << " beside its window at " << under.x() << "," << under.y() << " "
           << under.width() << "x" << under.height();
  return ::testing::AssertionSuccess();
}

// Turns the mouse wheel by `angle` eighths of a degree (negative: down) with the pointer at
// `at` in `window`: the widget under the pointer gets the event and, while a widget leaves it
// unaccepted, its parent gets it, as the application hands on a wheel event from the window
// system. True when a widget took it.
inline bool turnWheelAt(QWidget* window, QPoint at, int angle) {
  for (QWidget* w = window->childAt(at) ? window->childAt(at) : window; w; w = w->parentWidget()) {
    const QPointF local = w->mapFrom(window, QPointF(at));
    QWheelEvent wheel(local, w->mapToGlobal(local), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    wheel.ignore();
    QApplication::sendEvent(w, &wheel);
    if (wheel.isAccepted()) return true;
    if (w->isWindow()) break;
  }
  return false;
}

// The first widget of type T inside `window`, or null.
template <class T>
T* childOf(QWidget* window) {
  if (!window) return nullptr;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<T*>(child)) return found;
  return nullptr;
}

// The first widget of type T shown in a visible window, or null.
template <class T>
T* shownChild() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    for (QWidget* child : top->findChildren<QWidget*>())
      if (auto* found = dynamic_cast<T*>(child); found && child->isVisibleTo(top)) return found;
  }
  return nullptr;
}

// Types `text` at the end of the field, as the keyboard does.
inline void typeInto(KvTextField* field, const QString& text) {
  field->focusWithCaret(int(field->text().size()));
  ASSERT_TRUE(field->currentEditor());
  QTest::keyClicks(field->currentEditor(), text);
}

// The password window runs its own event loop, opened on a turn of its own: it is answered from
// inside that loop by a polling timer. Records whether it appeared and its parent.
struct PasswordWindowAnswer {
  bool appeared = false;
  QPointer<QWidget> parent;
  std::unique_ptr<QTimer> poll;
  void later(std::function<void(QWidget& window)> answer) {
    until([answer](QWidget& window) {
      answer(window);
      return true;
    });
  }
  // Keeps answering while `step` says it is not done (a window that stays after OK).
  void until(std::function<bool(QWidget& window)> step) {
    poll = std::make_unique<QTimer>();
    poll->setInterval(5);
    QObject::connect(poll.get(), &QTimer::timeout, [this, step] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal->objectName() != QLatin1String("KvPasswordWindow")) return;
      appeared = true;
      parent = modal->parentWidget();
      if (step(*modal)) poll->stop();
    });
    poll->start();
  }
};

}  // namespace kvtest
