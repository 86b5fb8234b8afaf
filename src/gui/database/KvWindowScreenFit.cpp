#include "KvWindowScreenFit.h"

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include <algorithm>

void KvWindowScreenFit::fitIntoVisibleFrame(QWidget* window, QWidget* content,
                                            const QSize& contentMinimum, int chrome,
                                            const QRect& visible) {
  if (!window || visible.isEmpty()) return;
  // The decoration around the window: nothing until the window manager has framed it.
  const QRect inner = window->geometry();
  const QRect outer = window->frameGeometry();
  const int left = std::max(0, inner.left() - outer.left());
  const int top = std::max(0, inner.top() - outer.top());
  const int right = std::max(0, outer.right() - inner.right());
  const int bottom = std::max(0, outer.bottom() - inner.bottom());
  const QSize room(visible.width() - left - right, visible.height() - top - bottom);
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
  // Inside the visible frame, decoration included.
  const int x =
      std::clamp(inner.left(), visible.left() + left,
                 std::max(visible.left() + left, visible.right() - right - size.width() + 1));
  const int y =
      std::clamp(inner.top(), visible.top() + top,
                 std::max(visible.top() + top, visible.bottom() - bottom - size.height() + 1));
  if (QPoint(x, y) != inner.topLeft()) window->move(x - left, y - top);
}
