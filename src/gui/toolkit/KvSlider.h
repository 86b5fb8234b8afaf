#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QSlider>

#include <functional>

#include "View.h"

// The platform slider with float bounds and values: 10,000 steps between the bounds (the value
// lives in the slider's position). Its action runs on every change the user makes while its
// target lives. Main thread only.
class KvSlider : public kvp::View<QSlider> {
 public:
  using Action = std::function<void(KvSlider& slider)>;
  static constexpr int kSteps = 10000;

  explicit KvSlider(const QRectF& frame = QRectF(), QWidget* parent = nullptr);
  ~KvSlider() override;

  float minimumValue() const { return minimum_; }
  void setMinimumValue(float value);
  float maximumValue() const { return maximum_; }
  void setMaximumValue(float value);
  float value() const;
  void setValue(float value);
  void setValueAnimated(float value, bool /*animated*/) { setValue(value); }
  int numberOfTickMarks() const { return tickMarks_; }
  void setNumberOfTickMarks(int count);
  // 1 above (left of a vertical slider), 0 below (right); other values are ignored.
  int tickMarkPosition() const;
  void setTickMarkPosition(int position);
  void setActionForTarget(const QString& name, const QObject* target, Action action);

 private:
  float minimum_ = 0;
  float maximum_ = 1;
  int tickMarks_ = 0;
  QString actionName_;
  QPointer<const QObject> target_;
  Action action_;
};
