#pragma once

#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtWidgets/QWidget>

class QPainterPath;
class QWindow;

// The popup window of a popover: a rounded bubble in the theme's pop-up colours with an arrow
// on the side that faces the rectangle the popover points at; the content view sits inside it.
// The window is shaped to the bubble. Main thread only.
class KvPopoverFrame : public QWidget {
 public:
  // The side of the bubble that carries the arrow.
  enum class ArrowSide { Left, Right, Top, Bottom };

  static constexpr double kArrowLength = 9;     // from the bubble's side to the tip
  static constexpr double kArrowHalfWidth = 9;  // half the arrow's base
  static constexpr double kInset = 4;           // between the bubble's edge and the content
  static constexpr double kRadius = 6;

  KvPopoverFrame();

  ArrowSide arrowSide() const { return arrowSide_; }
  void setArrowSide(ArrowSide side);
  // The window's size around a content of that size, arrow included.
  QSize frameSizeForContentSize(const QSizeF& content) const;
  // Where the content's top left corner goes inside the window.
  QPoint contentOrigin() const;
  // How far the arrow's tip lies from the middle of its side (right or down positive), so it
  // still points at its rectangle when the window was moved to stay on the screen; kept
  // within the straight part of the side.
  double arrowOffset() const { return arrowOffset_; }
  void setArrowOffset(double offset);
  // The tip of the arrow, in the window's coordinates.
  QPointF arrowTip() const;
  // The rectangle the bubble points at, on screen: a press there closes the bubble and goes no
  // further, so the control that opened it closes it rather than opening it again.
  void setAnchorOnScreen(const QRect& anchor) { anchorOnScreen_ = anchor; }
  // Whether the click whose press closed the bubble and went on to another window is still
  // held: the rest of it may yet arrive here, and the closed bubble stays until it is over.
  bool handsOnAClick() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // A press outside the bubble closes it and then acts where it landed.
  void mousePressEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Hands the rest of a click whose press went on to another window to that window.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QPainterPath bubblePath() const;
  void updateMask();

  QRect anchorOnScreen_;
  QPointer<QWindow> clickTakenBy_;  // the window the closing press went on to
  ArrowSide arrowSide_ = ArrowSide::Top;
  double arrowOffset_ = 0;
};
