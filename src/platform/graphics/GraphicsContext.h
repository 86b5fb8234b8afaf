#pragma once

#include <QtGui/QTransform>

class QPainter;

namespace kvp {

// The platform graphics context: a per-thread stack of current painters. Each entry is one
// QPainter seen two ways: the Core Graphics view (the painter's transform at the time of the push,
// y growing upwards for our drawing code) and the platform view over it, which is that transform
// flipped over the context's height when the entry is flipped (y growing downwards, as flipped
// views and bitmap helpers draw). One painter, two transforms.
//
// Pushes and pops pair strictly on one thread; the stack does not own the painters.
class GraphicsContext {
 public:
  // Makes the painter current. `height` is the context's height in the painter's y-up units; it
  // places the flipped platform view (ignored when not flipped). `drawingToScreen` is false for
  // PDF, printer and other non-screen output.
  static void push(QPainter* painter, bool flipped, bool drawingToScreen, double height);
  // Makes the previous entry current again; logs and does nothing when the stack is empty.
  static void pop();
  // The current entry, or null when none is pushed on this thread.
  static const GraphicsContext* current();
  // Pushes an entry without painter: a context that could not be made still keeps the stack
  // balanced for its matching pop.
  static void pushEmpty();
  static int depth();

  QPainter* painter() const { return painter_; }
  bool isFlipped() const { return flipped_; }
  bool isDrawingToScreen() const { return drawingToScreen_; }
  // The y-up transform of the Core Graphics view.
  QTransform cgTransform() const { return cgTransform_; }
  // The transform of the platform view: the Core Graphics one, flipped when the entry is flipped.
  QTransform platformTransform() const;

 private:
  QPainter* painter_ = nullptr;
  bool flipped_ = false;
  bool drawingToScreen_ = true;
  double height_ = 0;
  QTransform cgTransform_;
};

}  // namespace kvp
