/*
 * Runs a month calendar made of three sublayers: a month switcher, a day grid and a year switcher.
 * The shown date is the shared state; picks, switcher steps and outside calls change it, and the
 * sublayers are then brought up to date. A change within the month asks the grid for a new
 * selection, while a change of month or year goes through refresh, which renews the titles and
 * flips the grid. initSublayers has to run before anything is shown, and layerWithDate does so.
 */
#include "KvCalendarLayer.h"

#include "KvCalendarLayerDelegateProtocol.h"
#include "KvDayLayer.h"
#include "KvHelper.h"
#include "KvSwitchLayer.h"
#include "Transaction.h"

#include <QtCore/QElapsedTimer>

namespace {

double calendarProcessClock() {
  static QElapsedTimer clock = [] {
    QElapsedTimer timer;
    timer.start();
    return timer;
  }();
  return 1.0 + double(clock.nsecsElapsed()) / 1e9;
}

// Qt counts Monday = 1 … Sunday = 7; the calendar Sunday = 1 … Saturday = 7.
int calendarWeekdayFromQt(Qt::DayOfWeek day) { return int(day) % 7 + 1; }

}  // namespace

KvCalendarLayer::KvCalendarLayer()
    : date_(KvHelper::actual_Kv_date()),
      currentLocale_(QLocale()),
      firstWeekday_(calendarWeekdayFromQt(QLocale().firstDayOfWeek())) {
  setGeometryFlipped(true);
  originalDate_ = date_;
}

// The grid holds a plain pointer to this calendar and is shared, so it may live on; it is told
// while the calendar still exists.
KvCalendarLayer::~KvCalendarLayer() {
  if (dayLayer_) dayLayer_->prepareForDeath();
}

std::shared_ptr<KvCalendarLayer> KvCalendarLayer::layerWithDate(const QDateTime& date) {
  auto calendar = std::make_shared<KvCalendarLayer>();
  // The dates go in before initSublayers, which makes the switcher titles from date_.
  if (date.isValid()) {
    calendar->date_ = date;
    calendar->originalDate_ = date;
  }
  calendar->initSublayers();
  return calendar;
}

void KvCalendarLayer::setFirstWeekday(int weekday) {
  // Values outside 1 to 7 are ignored and the old weekday stays.
  if (weekday < 1 || weekday > 7 || weekday == firstWeekday_) return;
  firstWeekday_ = weekday;
  if (dayLayer_) {
    dayLayer_->setNeedsLayout();
    dayLayer_->layoutIfNeeded();
  }
}

void KvCalendarLayer::initSublayers() {
  // The month layer marks the set-up as done, so a second call adds no further sublayers.
  if (monthLayer_) return;
  setBackgroundColor(QColor());
  monthLayer_ = std::make_shared<KvSwitchLayer>();
  monthLayer_->setCalendarLayer(this);
  monthLayer_->setNeedsDisplayOnBoundsChange(true);
  addSublayer(monthLayer_);
  monthLayer_->setText(monthStringForDate(date_));
  dayLayer_ = std::make_shared<KvDayLayer>();
  dayLayer_->setCalendarLayer(this);
  dayLayer_->setNeedsDisplayOnBoundsChange(true);
  addSublayer(dayLayer_);
  yearLayer_ = std::make_shared<KvSwitchLayer>();
  yearLayer_->setCalendarLayer(this);
  yearLayer_->setNeedsDisplayOnBoundsChange(true);
  addSublayer(yearLayer_);
  yearLayer_->setText(yearStringForDate(date_));
  setNeedsLayout();
}

void KvCalendarLayer::layoutSublayers() {
  if (!monthLayer_) return;
  const kvp::Transaction noActions(true);
  // For a height of 200 the month takes 5 to 21, the grid 26 to 174 and the year 179 to 195, which
  // leaves gaps of 5.
  const QRectF b = bounds();
  monthLayer_->setFrame(QRectF(5, 5, b.width() - 10, 16));
  dayLayer_->setFrame(QRectF(5, 26, b.width() - 10, b.height() - 52));
  yearLayer_->setFrame(QRectF(5, b.height() - 21, b.width() - 10, 16));
}

void KvCalendarLayer::setDate(const QDateTime& date) {
  // An invalid date is dropped, so setDate keeps the last valid one.
  if (!date.isValid() || date == date_) return;
  const QDateTime old = date_;
  date_ = date;
  if (!monthLayer_ || !dayLayer_ || !yearLayer_) return;
  const KvHelper& helper = *KvHelper::helper();
  // The year is compared too, since the same month of another year needs a different grid.
  if (helper.getMonthOfDate(old) == helper.getMonthOfDate(date) &&
      helper.getYearOfDate(old) == helper.getYearOfDate(date))
    dayLayer_->changeSelection();
  else
    refresh();
}

void KvCalendarLayer::step(const KvSwitchLayer* sender, int direction) {
  const KvHelper& helper = *KvHelper::helper();
  QDateTime moved;
  if (sender && sender == monthLayer_.get())
    moved = direction > 0 ? helper.addOneMonth(date_) : helper.subOneMonth(date_);
  else if (sender && sender == yearLayer_.get())
    moved = direction > 0 ? helper.addOneYear(date_) : helper.subOneYear(date_);
  // An unknown or null sender leaves the date invalid, and nothing changes.
  if (!moved.isValid()) return;
  date_ = moved;
  refresh();
}

void KvCalendarLayer::nextPressed(const KvSwitchLayer* sender) { step(sender, +1); }
void KvCalendarLayer::previousPressed(const KvSwitchLayer* sender) { step(sender, -1); }

void KvCalendarLayer::refresh() {
  if (!monthLayer_) return;
  const QString month = monthStringForDate(date_);
  if (month != monthLayer_->text()) monthLayer_->setText(month);
  const QString year = yearStringForDate(date_);
  if (year != yearLayer_->text()) yearLayer_->setText(year);
  // The flip starts even when neither title has changed.
  dayLayer_->startFlipAnimation();
}

QString KvCalendarLayer::monthStringForDate(const QDateTime& date) const {
  const int month = int(KvHelper::helper()->getMonthOfDate(date));
  if (month < 1 || month > 12) return QString();
  return currentLocale_.standaloneMonthName(month, QLocale::LongFormat);
}

QString KvCalendarLayer::yearStringForDate(const QDateTime& date) const {
  if (!date.isValid()) return QString();
  return QString::number(KvHelper::helper()->getYearOfDate(date));
}

void KvCalendarLayer::pickDate(const QDateTime& date) {
  if (!date.isValid()) return;
  // setDate does nothing when the picked date is already shown, but the delegate is still told.
  setDate(date);
  // A copy: the delegate may set the calendar's date again while it handles the pick.
  const QDateTime picked = date_;
  if (delegate_) delegate_->calendarDateDidChange(picked);
}

double KvCalendarLayer::currentTime() const { return clock_ ? clock_() : calendarProcessClock(); }

double KvCalendarLayer::monotonicClock() { return calendarProcessClock(); }

void KvCalendarLayer::animationsStarted() {
  if (dayLayer_) dayLayer_->keepFramesComing();
  setNeedsDisplay();
}
