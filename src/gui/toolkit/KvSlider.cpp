/*
 * Maps a float range onto the integer positions of a Qt slider. User input reaches the action
 * through actionTriggered, while setValue moves the slider with its signals blocked.
 */
#include "KvSlider.h"

#include <algorithm>
#include <cmath>

KvSlider::KvSlider(const QRectF& frame, QWidget* parent)
    : kvp::View<QSlider>(Qt::Horizontal, parent) {
  QSlider::setRange(0, kSteps);
  connect(this, &QSlider::actionTriggered, this, [this](int) {
    if (target_ && action_) {
      // The copy keeps the running function alive if the action sets another one through
      // setActionForTarget.
      const Action action = action_;
      action(*this);
    }
  });
  applyFrame(frame);
}

KvSlider::~KvSlider() = default;

void KvSlider::setMinimumValue(float value) {
  // The position stays, so the value moves with the bounds: position 5000 reads 0.5 for 0 to 1 and
  // 1 for 0 to 2.
  minimum_ = value;
  update();
}

void KvSlider::setMaximumValue(float value) {
  maximum_ = value;
  update();
}

float KvSlider::value() const {
  // While actionTriggered runs, Qt has updated the position but not yet its own value, so only the
  // position is current.
  return minimum_ + (maximum_ - minimum_) * float(sliderPosition()) / float(kSteps);
}

void KvSlider::setValue(float value) {
  const float span = maximum_ - minimum_;
  // Equal bounds would divide by zero and give position 0. In a range of 0 to 1, 0.25 becomes
  // 2500.
  const int position =
      span == 0 ? 0 : std::clamp(int(std::lround((value - minimum_) / span * kSteps)), 0, kSteps);
  const QSignalBlocker quiet(this);
  QSlider::setValue(position);
  update();
}

void KvSlider::setNumberOfTickMarks(int count) {
  tickMarks_ = std::max(0, count);
  if (tickMarks_ == 0) {
    setTickPosition(QSlider::NoTicks);
  } else {
    // The marks include both ends, so 5 of them lie 10000 / 4 = 2500 steps apart.
    setTickInterval(tickMarks_ > 1 ? kSteps / (tickMarks_ - 1) : kSteps);
    if (tickPosition() == QSlider::NoTicks) setTickPosition(QSlider::TicksBelow);
  }
}

int KvSlider::tickMarkPosition() const { return tickPosition() == QSlider::TicksAbove ? 1 : 0; }

void KvSlider::setTickMarkPosition(int position) {
  if (position == 1) setTickPosition(QSlider::TicksAbove);
  if (position == 0) setTickPosition(QSlider::TicksBelow);
}

void KvSlider::setActionForTarget(const QString& name, const QObject* target, Action action) {
  actionName_ = name;
  target_ = target;
  action_ = std::move(action);
}
