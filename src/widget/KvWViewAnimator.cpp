/*
 * Moves frames and opacities of widgets step by step from one shared timer. The animate methods
 * build an animation and hand it to add, which shows its first value and starts the ticker;
 * advance then applies the value for the current time until the end is reached. All of them write
 * through apply, and the timer stops once running_ is empty.
 */
#include "KvWViewAnimator.h"

#include "BasicAnimation.h"
#include "ViewInterface.h"

#include <QtCore/QElapsedTimer>
#include <QtWidgets/QGraphicsOpacityEffect>

namespace {

constexpr int kTickMs = 16;
const QString kFrameKey = QStringLiteral("frame");
const QString kOpacityKey = QStringLiteral("opacity");
// Set on a view the animator hid because it is fully transparent.
constexpr char kTransparentProperty[] = "kvTransparent";

// Counts from the first call, so the values serve for differences and not as a time of day.
double realSeconds() {
  static QElapsedTimer timer;
  if (!timer.isValid()) timer.start();
  return double(timer.nsecsElapsed()) / 1e9;
}

// A kvp view reports its own frame, which can hold fractions; a plain widget has just its
// whole-pixel geometry.
QRectF frameOf(QWidget* view) {
  if (const kvp::ViewInterface* interface = kvp::ViewInterface::viewOf(view))
    return interface->frame();
  return QRectF(view->geometry());
}

}  // namespace

KvWViewAnimator& KvWViewAnimator::sharedAnimator() {
  static KvWViewAnimator animator;
  return animator;
}

KvWViewAnimator::KvWViewAnimator() {
  ticker_.setInterval(kTickMs);
  QObject::connect(&ticker_, &QTimer::timeout, [this] { advance(); });
}

double KvWViewAnimator::hostTime() const { return clock_ ? clock_() : realSeconds(); }

void KvWViewAnimator::setClockForTesting(std::function<double()> clock) {
  clock_ = std::move(clock);
}

void KvWViewAnimator::animateFrame(QWidget* view, const QRectF& frame, double duration,
                                   kvp::Animation::Timing timing) {
  if (!view) return;
  auto animation = std::make_unique<kvp::BasicAnimation>(kFrameKey, duration);
  // Starts from where the view stands now, so a slide that replaces a running one goes on from the
  // middle without a jump.
  animation->fromValue = frameOf(view);
  animation->toValue = frame;
  animation->timing = timing;
  add(view, kFrameKey, std::move(animation));
}

void KvWViewAnimator::animateOpacity(QWidget* view, double from, double to, double duration,
                                     kvp::Animation::Timing timing) {
  if (!view) return;
  auto animation = std::make_unique<kvp::BasicAnimation>(kOpacityKey, duration);
  animation->fromValue = from;
  animation->toValue = to;
  animation->timing = timing;
  add(view, kOpacityKey, std::move(animation));
}

void KvWViewAnimator::add(QWidget* view, const QString& key,
                          std::unique_ptr<kvp::Animation> animation) {
  // Two entries with one view and key would overwrite each other's values at every tick.
  std::erase_if(running_, [&](const Running& r) { return r.view == view && r.key == key; });
  animation->beginTime = hostTime();
  // Shows the start value at once; otherwise the view would keep its old look until the first
  // tick.
  apply(view, key, animation->valueAtTime(animation->beginTime, {}));
  running_.push_back(Running{view, key, std::move(animation)});
  if (!ticker_.isActive()) ticker_.start();
}

void KvWViewAnimator::advance() {
  const double now = hostTime();
  // Applying a value may lay a view out and start another animation: walk a snapshot.
  std::vector<Running> current;
  current.swap(running_);
  std::vector<Running> kept;
  for (Running& r : current) {
    if (!r.view) continue;
    // The last tick may come after the end time, so the exact end value is applied instead of one
    // read off the curve.
    if (r.animation->isFinishedAt(now)) {
      const auto* basic = dynamic_cast<const kvp::BasicAnimation*>(r.animation.get());
      if (basic) apply(r.view, r.key, basic->toValue);
      continue;
    }
    apply(r.view, r.key, r.animation->valueAtTime(now, {}));
    kept.push_back(std::move(r));
  }
  // running_ now holds what was started during the walk; it joins the survivors, so the swap loses
  // nothing.
  for (Running& r : running_) kept.push_back(std::move(r));
  running_ = std::move(kept);
  if (running_.empty()) ticker_.stop();
}

bool KvWViewAnimator::isAnimating(const QWidget* view) const {
  for (const Running& r : running_)
    if (r.view == view) return true;
  return false;
}

void KvWViewAnimator::apply(QWidget* view, const QString& key, const kvp::AnimationValue& value) {
  if (key == kFrameKey) {
    const auto* frame = std::get_if<QRectF>(&value);
    if (!frame) return;
    if (kvp::ViewInterface* interface = kvp::ViewInterface::viewOf(view))
      interface->setFrame(*frame);
    else
      view->setGeometry(frame->toAlignedRect());
  } else if (const auto* opacity = std::get_if<double>(&value)) {
    // The ends are drawn without an effect (an effect is not drawn everywhere a widget is, as
    // into an image): fully opaque is plainly shown, fully transparent hidden.
    if (*opacity >= 1 || *opacity <= 0) {
      view->setGraphicsEffect(nullptr);
      // With the effect removed, nothing else would tell opacityOf that the view is at 0, so the
      // property records it.
      view->setProperty(kTransparentProperty, *opacity <= 0);
      view->setVisible(*opacity > 0);
      return;
    }
    view->setProperty(kTransparentProperty, false);
    view->setVisible(true);
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(view);  // owned by the view
      view->setGraphicsEffect(effect);
    }
    effect->setOpacity(*opacity);
  }
}

// The property is asked first, because a fully transparent view carries no effect and would
// otherwise count as 1. A null view gives 1 too.
double KvWViewAnimator::opacityOf(const QWidget* view) {
  if (view && view->property(kTransparentProperty).toBool()) return 0;
  const auto* effect =
      view ? qobject_cast<const QGraphicsOpacityEffect*>(view->graphicsEffect()) : nullptr;
  return effect ? effect->opacity() : 1.0;
}

double KvWViewAnimator::modelOpacityOf(const QWidget* view) const {
  for (const Running& r : running_)
    if (r.view == view && r.key == kOpacityKey)
      if (const auto* basic = dynamic_cast<const kvp::BasicAnimation*>(r.animation.get()))
        if (const auto* to = std::get_if<double>(&basic->toValue)) return *to;
  return opacityOf(view);
}

void KvWViewAnimator::setOpacity(QWidget* view, double opacity) {
  if (!view) return;
  // A fade left in the list would overwrite the new value at the next tick.
  std::erase_if(sharedAnimator().running_,
                [&](const Running& r) { return r.view == view && r.key == kOpacityKey; });
  apply(view, kOpacityKey, opacity);
}
