#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <vector>

#include "View.h"

class QPainter;

namespace kvp {

class SplitViewDelegate;

// Panes side by side (a vertical divider) or stacked, separated by dividers the user drags. The
// delegate (not owned) constrains the dividers and may lay the panes out itself; a divider may
// also be dragged from an additional rectangle over another view. Flipped; main thread only.
class SplitView : public View<QWidget> {
 public:
  explicit SplitView(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~SplitView() override;

  SplitViewDelegate* delegate() const { return delegate_; }
  void setDelegate(SplitViewDelegate* delegate) { delegate_ = delegate; }
  // true: panes side by side.
  bool isVertical() const { return vertical_; }
  void setVertical(bool vertical) { vertical_ = vertical; }
  virtual double dividerThickness() const { return 1.0; }

  // Adds a pane at the end (this view becomes its parent).
  void addSubview(QWidget* pane);
  const std::vector<QPointer<QWidget>>& subviews() const { return panes_; }
  QRectF frameOfSubview(int index) const;
  void setFrameOfSubview(int index, const QRectF& frame);
  bool isSubviewCollapsed(int index) const;

  // Moves a divider to a position, constrained by the delegate, and lays the panes out.
  void setPositionOfDividerAtIndex(double position, int index);
  // The divider's rectangle after pane `index`.
  QRectF dividerRect(int index) const;
  // Spreads the panes over the bounds keeping their proportions.
  void adjustSubviews();
  // Lets mouse drags on `widget` (a descendant or another view of the window) drag dividers
  // from their additional rectangles.
  void trackDividerDragsIn(QWidget* widget);

  void setFrame(const QRectF& frame) override;
  void setFrameSize(const QSizeF& size) override;

 protected:
  virtual void drawDividerInRect(QPainter& painter, const QRectF& rect);
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void resizeSubviews(const QSizeF& oldSize);
  int dividerAt(const QPointF& point) const;
  double clampPosition(double proposed, int index);

  SplitViewDelegate* delegate_ = nullptr;
  std::vector<QPointer<QWidget>> panes_;
  int draggedDivider_ = -1;
  bool vertical_ = true;
};

}  // namespace kvp
