#pragma once

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

class QMouseEvent;
class QPainter;
class QWidget;

namespace kvp {

// The autoresizing bits of a view: which of its margins and sizes follow a change of its
// superview's size. Y margins count in the superview's coordinates (MinYMargin is the bottom
// margin under an unflipped superview, the top one under a flipped one).
enum AutoresizingMask : unsigned {
  ViewNotSizable = 0,
  ViewMinXMargin = 1,
  ViewWidthSizable = 2,
  ViewMaxXMargin = 4,
  ViewMinYMargin = 8,
  ViewHeightSizable = 16,
  ViewMaxYMargin = 32,
};

// What a platform view adds to a QWidget: a frame in points in its superview's coordinates,
// flipped (y down, Qt's way) or unflipped (y up) bounds, autoresizing of its children and the
// window-drag and first-mouse answers. Mixed into widgets by View<Base>. Main thread only.
class ViewInterface {
 public:
  virtual ~ViewInterface() = default;

  virtual QWidget* widget() = 0;
  virtual const QWidget* widget() const = 0;

  // YES: the origin is the top left corner, y grows downwards.
  virtual bool isFlipped() const { return true; }
  // May a mouse-down in the view drag its window (a title or bar area)?
  virtual bool mouseDownCanMoveWindow() const { return false; }
  // Does a click that activates the window also act in the view?
  virtual bool acceptsFirstMouse() const { return false; }

  QRectF frame() const { return frame_; }
  QRectF bounds() const { return QRectF(QPointF(0, 0), frame_.size()); }
  virtual void setFrame(const QRectF& frame) { applyFrame(frame); }
  virtual void setFrameSize(const QSizeF& size) { applyFrame(QRectF(frame_.topLeft(), size)); }
  // A move alone; never reported.
  void setFrameOrigin(const QPointF& origin) { applyFrame(QRectF(origin, frame_.size())); }

  unsigned autoresizingMask() const { return autoresizingMask_; }
  void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
  bool autoresizesSubviews() const { return autoresizesSubviews_; }
  void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

  // The frame this view takes when its superview changed from `oldSuperSize` to its current
  // size: each axis's change split evenly among the flexible parts of that axis.
  static QRectF autoresizedFrame(const QRectF& frame, unsigned mask, const QSizeF& oldSuperSize,
                                 const QSizeF& newSuperSize);
  // Applies the autoresizing rule after the superview's size changed (calls setFrame).
  virtual void resizeWithOldSuperviewSize(const QSizeF& oldSuperSize);
  // Lets every child view follow this view's size change and places every child again (an
  // unflipped view's children keep their distance from its bottom).
  void resizeSubviewsWithOldSize(const QSizeF& oldSize);
  // Puts the widget where its frame says, in its parent's coordinates (after a re-parenting).
  void placeWidget();

  // Whether a widget counts y downwards: views answer isFlipped, plain Qt widgets do.
  static bool widgetIsFlipped(const QWidget* widget);
  static ViewInterface* viewOf(QWidget* widget);
  static const ViewInterface* viewOf(const QWidget* widget);
  // The size of a widget in points (a view's frame size, else the widget's size).
  static QSizeF sizeOf(const QWidget* widget);

  // Converts between this view's coordinates and the widget's (y down) ones.
  QPointF convertToWidget(const QPointF& point) const;
  QRectF convertToWidget(const QRectF& rect) const;
  QRectF convertFromWidget(const QRectF& rect) const;
  // Makes `painter` draw in this view's coordinates (translate(0, h)·scale(1, −1) when unflipped).
  void applyViewTransform(QPainter& painter) const;

 protected:
  // Stores the frame, places the widget and lets the children follow a size change.
  void applyFrame(const QRectF& frame);
  // After Qt resized the widget from outside (a window, a layout): takes that size as the frame.
  void syncFrameFromWidget();
  // Starts a system window move when the view lets a mouse-down drag the window.
  bool handleWindowDragPress(QMouseEvent* event);

 private:
  QRectF frame_;
  unsigned autoresizingMask_ = ViewNotSizable;
  bool autoresizesSubviews_ = true;
  bool placing_ = false;
};

}  // namespace kvp
