#include "KvWindowScreenFit.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <algorithm>

#include "KvScreenKeeper.h"

void KvWindowScreenFit::fitIntoVisibleFrame(QWidget* window, QWidget* content,
                                            const QSize& contentMinimum, int chrome,
                                            const QRect& visible) {
  if (!window || visible.isEmpty()) return;
  const QMargins decoration = KvScreenKeeper::decorationOf(window);
  const QPoint at = KvScreenKeeper::insideTopLeftOf(window, decoration);
  const QSize room = KvScreenKeeper::roomInside(visible, decoration);
  if (room.width() <= 0 || room.height() <= 0) return;
  if (content) {
    const QSize minimum(std::min(contentMinimum.width(), room.width()),
                        std::min(contentMinimum.height(), std::max(0, room.height() - chrome)));
    content->setMinimumSize(minimum);
    // The window's own minimum follows its layout at once, before it is resized.
    if (QLayout* layout = window->layout()) layout->activate();
  }
  const QSize size(std::min(window->width(), room.width()),
                   std::min(window->height(), room.height()));
  if (size != window->size()) window->resize(size);
  KvScreenKeeper::moveInside(window, at, size, decoration, visible);
}
