#pragma once

#include <QtCore/QRect>
#include <QtCore/QSize>

class QWidget;

// Keeps a window on the screen's visible frame (the screen less its panels): a window larger
// than the frame shrinks to it, its minimum size lowered as far as needed, and a window reaching
// past an edge moves inside. The window manager's decoration counts once the window is shown and
// its size is known. Main thread only.
namespace KvWindowScreenFit {

// `minimum` is the window's wanted minimum size: its content's and the menu bar above it. The
// window holds it, its content none, so that the content follows the window's size.
void fitIntoVisibleFrame(QWidget* window, const QSize& minimum, const QRect& visible);

}  // namespace KvWindowScreenFit
