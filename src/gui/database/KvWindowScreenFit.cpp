#include "KvWindowScreenFit.h"

#include <QtWidgets/QWidget>

#include <algorithm>

#include "KvScreenKeeper.h"

void KvWindowScreenFit::fitIntoVisibleFrame(QWidget* window, const QSize& minimum,
                                            const QRect& visible) {
  if (!window || visible.isEmpty()) return;
  const QMargins decoration = KvScreenKeeper::decorationOf(window);
  const QPoint at = KvScreenKeeper::insideTopLeftOf(window, decoration);
  const QSize room = KvScreenKeeper::roomInside(visible, decoration);
  if (room.width() <= 0 || room.height() <= 0) return;
  // The window holds the minimum, never its content: a content's minimum would keep the content
  // wider than a window shrunk later (by the screen keeper once the decoration is drawn, on a
  // smaller screen), and its right part would lie past the window's edge.
  window->setMinimumSize(minimum.boundedTo(room));
  const QSize size(std::min(window->width(), room.width()),
                   std::min(window->height(), room.height()));
  if (size != window->size()) window->resize(size);
  KvScreenKeeper::moveInside(window, at, size, decoration, visible);
}
