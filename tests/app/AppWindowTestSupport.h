#pragma once

// Finding the application's windows in the end-to-end tests.

#include <QtCore/QList>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace kvtest {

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

// The first widget of type T inside `window`, or null.
template <class T>
T* childOf(QWidget* window) {
  if (!window) return nullptr;
  for (QWidget* child : window->findChildren<QWidget*>())
    if (auto* found = dynamic_cast<T*>(child)) return found;
  return nullptr;
}

}  // namespace kvtest
