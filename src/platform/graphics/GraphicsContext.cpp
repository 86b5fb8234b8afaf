/*
 * Keeps a thread-local stack of painter entries, each holding the transform its painter had when
 * pushed. Later changes to the painter's transform do not reach the entry.
 */
#include "GraphicsContext.h"

#include <QtCore/QDebug>
#include <QtGui/QPainter>

#include <vector>

namespace kvp {

namespace {
// The stack is per thread, as the platform's graphics-state stack is.
thread_local std::vector<GraphicsContext> tStack;
}  // namespace

void GraphicsContext::push(QPainter* painter, bool flipped, bool drawingToScreen, double height) {
  GraphicsContext entry;
  entry.painter_ = painter;
  entry.flipped_ = flipped;
  entry.drawingToScreen_ = drawingToScreen;
  entry.height_ = height;
  if (painter && painter->isActive()) entry.cgTransform_ = painter->transform();
  tStack.push_back(entry);
}

void GraphicsContext::pushEmpty() { tStack.push_back(GraphicsContext()); }

void GraphicsContext::pop() {
  if (tStack.empty()) {
    qWarning() << "GraphicsContext: pop without push";
    return;
  }
  tStack.pop_back();
}

// The pointer leads into the vector's storage, so it must not be kept across a push or pop.
const GraphicsContext* GraphicsContext::current() {
  return tStack.empty() ? nullptr : &tStack.back();
}

int GraphicsContext::depth() { return static_cast<int>(tStack.size()); }

QTransform GraphicsContext::platformTransform() const {
  if (!flipped_) return cgTransform_;
  // The flip applies first: with height 100, platform y = 0 becomes 100 before cgTransform_ maps
  // it.
  return QTransform(1, 0, 0, -1, 0, height_) * cgTransform_;
}

}  // namespace kvp
