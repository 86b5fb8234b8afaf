#pragma once

#include <QtCore/QRect>
#include <QtCore/QSize>

class QWidget;

// Keeps a window on the screen's visible frame (the screen less its panels): a window larger
// than the frame shrinks to it, lowering the minimum size of its content as far as needed, and a
// window reaching past an edge moves inside. The window manager's decoration counts once the
// window is shown and its size is known. Main thread only.
namespace KvWindowScreenFit {

// `content` is the window's main view, whose wanted minimum is `contentMinimum`; `chrome` the
// height the window adds above and below it (its menu bar).
void fitIntoVisibleFrame(QWidget* window, QWidget* content, const QSize& contentMinimum, int chrome,
                         const QRect& visible);

}  // namespace KvWindowScreenFit
