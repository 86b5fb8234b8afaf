#pragma once

#include "KvResponderLayerView.h"

#include <memory>
#include <optional>

class KvCalendarLayer;

// The view that shows a month calendar: a responder-layer view whose clock (seconds) the
// calendar's animations run on: the calendar's own process clock unless a time is set. Before each
// frame the running flip is moved on to the clock's time. Tests and benchmarks set the clock by
// hand. Main thread only.
class KvCalendarView : public KvResponderLayerView {
 public:
  KvCalendarView(const QRect& frame, std::shared_ptr<KvCalendarLayer> calendar,
                 QWidget* parent = nullptr);
  ~KvCalendarView() override;

  const std::shared_ptr<KvCalendarLayer>& calendarLayer() const { return calendar_; }
  double layerTime() const override;
  // A set time replaces the running clock.
  void setClockTime(std::optional<double> time);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<KvCalendarLayer> calendar_;
  std::optional<double> manualTime_;
};
