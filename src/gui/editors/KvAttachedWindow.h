#pragma once

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

#include "KvColor.h"

class KvAttachedWindowDelegate;
class KvView;
class QAbstractScrollArea;

// A borderless, slightly translucent tool window that hangs under a view of another window (its
// attachment target) and follows it: moves and resizes of the target, of its ancestors and of the
// target's window reposition it (Qt moves no child windows along). Draws a rounded, bordered box
// (contentContainerView, where the owner puts its views) with a soft shadow painted in the
// margins around it; the margins show only where a compositor is sure to blend them (Wayland),
// elsewhere the window is masked to the box. It never takes the focus, so the field under it
// keeps editing.
//
// Placement is computed with y growing upwards, as the formulas below count, and converted once
// to Qt's screen coordinates. Margins: s = shadow radius + 3, h = s + shadow offset width,
// v = s + shadow offset height (5, 5 and 7 at creation). The target, the observed scroll view
// and the delegate are not owned; the window is transient for the target's window, not its
// child, so its owner decides its lifetime. Main thread only.
class KvAttachedWindow : public QWidget {
 public:
  explicit KvAttachedWindow(QWidget* attachmentTarget);
  ~KvAttachedWindow() override;

  QWidget* attachmentTarget() const { return target_; }
  // Ends every observation (the scroll view's too), then observes the new target and the
  // widgets above it.
  void setAttachmentTarget(QWidget* target);
  QAbstractScrollArea* observedScrollView() const;
  void setObservedScrollView(QAbstractScrollArea* scrollView);
  KvAttachedWindowDelegate* attachedDelegate() const { return delegate_; }
  void setAttachedDelegate(KvAttachedWindowDelegate* delegate) { delegate_ = delegate; }

  // The window height becomes `height` + 2v (the box gets exactly `height`), then repositions.
  void setHeight(double height);
  // Sets the width, then repositions (which computes the width again).
  void setWidth(double width);
  void positionWindowRelativeToAttachmentTarget();
  // The box's rectangle in the container, whose y grows upwards.
  QRectF contentViewFrame() const;
  // The window's frame on the screen (y down, points).
  QRectF windowFrame() const { return frame_; }

  // Shows the window above the target's window without activating it.
  void show();
  // Lets go of the target (ending all observations) and closes the window.
  void close();

  KvView* containerView() const;
  KvView* contentContainerView() const;

  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  double borderWidth() const { return borderWidth_; }
  void setBorderWidth(double width);
  const KvColor& borderColor() const { return borderColor_; }
  void setBorderColor(const KvColor& color);
  double shadowRadius() const { return shadowRadius_; }
  // Repositions at once.
  void setShadowRadius(double radius);
  // Takes effect at the next positioning.
  QPointF shadowOffset() const { return shadowOffset_; }
  void setShadowOffset(const QPointF& offset);
  double shadowOpacity() const { return shadowOpacity_; }
  void setShadowOpacity(double opacity);
  std::optional<double> minimumWidth() const { return minimumWidth_; }
  void setMinimumWidth(std::optional<double> width) { minimumWidth_ = width; }
  double distanceToAttachmentTarget() const { return distance_; }
  void setDistanceToAttachmentTarget(double distance) { distance_ = distance; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  double s() const { return shadowRadius_ + 3; }
  double h() const { return s() + shadowOffset_.x(); }
  double v() const { return s() + shadowOffset_.y(); }
  void stopObserving();
  void setWindowFrame(const QRectF& frame);
  void placeBox();
  // Moves the window so that its box stays on the target's screen: above the target (whose top
  // is at `targetTop`, y down) when it would run past the screen's foot, and sideways inside.
  void keepOnScreen(double targetTop);

  QPointer<QWidget> target_;
  QList<QPointer<QWidget>> observed_;  // the target and its ancestors
  QPointer<QAbstractScrollArea> scrollView_;
  KvAttachedWindowDelegate* delegate_ = nullptr;
  QPointer<KvView> container_;
  QPointer<KvView> box_;
  QPointer<QWidget> border_;
  QRectF frame_;
  KvColor borderColor_;
  QPointF shadowOffset_{0, 2};
  double cornerRadius_ = 4;
  double borderWidth_ = 1;
  double shadowRadius_ = 2;
  double shadowOpacity_ = 0.6;
  double distance_ = 0;
  std::optional<double> minimumWidth_ = 200;
};
