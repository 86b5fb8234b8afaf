#pragma once

// Bringing a test's window to the front and waiting until the keys go to it.

#include <QtGui/QGuiApplication>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <chrono>

#include "TestEnvironment.h"

namespace kvtest {

// Whether the keys go to `window`: the window system has made it the focus window and the
// application counts it active. The window system hands out activations in the order they were
// asked for, so once `window`'s has arrived no activation asked for before it can still take the
// keys away.
inline bool holdsTheKeys(const QWidget* window) {
  return window && window->isVisible() && window->windowHandle() &&
         QGuiApplication::focusWindow() == window->windowHandle() && window->isActiveWindow();
}

// Raises and activates `window` as a window manager does when the user clicks it (the offscreen
// platform activates a window only when it shows or is asked to), then waits until it holds the
// keys. Returns whether it did within `timeout`. Making the application count it active at once
// (QApplication::setActiveWindow) would not do: the window system's own activation, and any
// other window's asked for earlier, would still arrive later and move the keys.
inline bool activateAndWait(QWidget* window,
                            std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
  if (!window) return false;
  window->raise();
  window->activateWindow();
  return waitUntil([window] { return holdsTheKeys(window); }, timeout);
}

}  // namespace kvtest
