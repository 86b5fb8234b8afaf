/*
 * Hosts a month calendar in a widget and ties the calendar's animation clock to the widget's layer
 * time.
 */
#include "KvCalendarView.h"

#include "KvCalendarLayer.h"
#include "KvDayLayer.h"

KvCalendarView::KvCalendarView(const QRect& frame, std::shared_ptr<KvCalendarLayer> calendar,
                               QWidget* parent)
    : KvResponderLayerView(frame, calendar, parent), calendar_(std::move(calendar)) {
  // The clock captures this view, so the destructor has to take it out again.
  if (calendar_) calendar_->setClock([this] { return layerTime(); });
}

KvCalendarView::~KvCalendarView() {
  // The calendar may outlive the view (the date editor keeps it): it falls back to its own
  // clock.
  if (calendar_) calendar_->setClock(nullptr);
}

double KvCalendarView::layerTime() const {
  return manualTime_ ? *manualTime_ : KvCalendarLayer::monotonicClock();
}

void KvCalendarView::setClockTime(std::optional<double> time) {
  // An empty value returns to the running clock; the flip is moved to the new time at once.
  manualTime_ = time;
  if (calendar_ && calendar_->dayLayer()) calendar_->dayLayer()->advanceToTime(layerTime());
  update();
}

void KvCalendarView::paintEvent(QPaintEvent* event) {
  if (calendar_ && calendar_->dayLayer()) calendar_->dayLayer()->advanceToTime(layerTime());
  KvResponderLayerView::paintEvent(event);
}
