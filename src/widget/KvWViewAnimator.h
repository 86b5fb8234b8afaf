#pragma once

#include "Animation.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <vector>

// The widget program's view animations: a view's frame or its opacity moves from one value to
// another over a time on the host clock, with the timing curves of the layer animations. The
// model value (the end) is known at once; the views show the animated value until the end. A
// view that goes away takes its animations with it. A second animation of the same view and
// key replaces the first. Named singleton of the main thread.
class KvWViewAnimator {
 public:
  static KvWViewAnimator& sharedAnimator();

  // The host clock in seconds; tests install a fixed clock (empty: real time).
  double hostTime() const;
  void setClockForTesting(std::function<double()> clock);

  // Slides `view` (a kvp::View) from its current frame to `frame`.
  void animateFrame(QWidget* view, const QRectF& frame, double duration,
                    kvp::Animation::Timing timing = kvp::Animation::Timing::Linear);
  // Fades `view` from `from` to `to`; the view's opacity is `to` once done.
  void animateOpacity(QWidget* view, double from, double to, double duration,
                      kvp::Animation::Timing timing = kvp::Animation::Timing::Linear);
  // Applies the values of the current host time and ends finished animations.
  void advance();
  bool isAnimating(const QWidget* view) const;
  bool hasRunningAnimations() const { return !running_.empty(); }

  // The opacity a view is drawn with (1 without an effect) and setting it at once (it also ends
  // a running opacity animation of the view).
  static double opacityOf(const QWidget* view);
  static void setOpacity(QWidget* view, double opacity);
  // The end value of a running opacity animation, else the current opacity.
  double modelOpacityOf(const QWidget* view) const;

 private:
  KvWViewAnimator();
  struct Running {
    QPointer<QWidget> view;
    QString key;  // "frame" or "opacity"
    std::unique_ptr<kvp::Animation> animation;
  };
  void add(QWidget* view, const QString& key, std::unique_ptr<kvp::Animation> animation);
  static void apply(QWidget* view, const QString& key, const kvp::AnimationValue& value);

  std::vector<Running> running_;
  std::function<double()> clock_;
  QTimer ticker_;
};
