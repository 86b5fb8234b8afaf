#pragma once

#include "KvResponderLayer.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>

#include <functional>
#include <memory>

class KvCalendarLayerDelegateProtocol;
class KvDayLayer;
class KvSwitchLayer;

// The month calendar of the date editor's picker, drawn with layers: a month switcher on top, the
// day grid and a year switcher below, in flipped geometry (y down). A click on a day picks that
// date and tells the delegate; the switchers browse months and years without telling it.
//
// Days are calendar days of the program's Gregorian calendar (KvHelper); the first weekday and
// the month and weekday names come from the locale at creation. Animations run on the calendar's
// clock, which the hosting view sets to its own (KvCalendarView); by default a monotonic clock
// in seconds. The delegate is not owned. Main thread only.
class KvCalendarLayer : public KvResponderLayer {
 public:
  KvCalendarLayer();
  ~KvCalendarLayer() override;

  // A new calendar showing `date` (the current time when invalid) as shown and original date.
  static std::shared_ptr<KvCalendarLayer> layerWithDate(const QDateTime& date);
  void initSublayers();
  void layoutSublayers() override;

  const QDateTime& date() const { return date_; }
  void setDate(const QDateTime& date);
  const QDateTime& originalDate() const { return originalDate_; }
  void setOriginalDate(const QDateTime& date) { originalDate_ = date; }
  const QLocale& currentLocale() const { return currentLocale_; }
  void setCurrentLocale(const QLocale& locale) { currentLocale_ = locale; }
  // The first weekday of the grid (1 = Sunday … 7 = Saturday), the locale's at creation.
  int firstWeekday() const { return firstWeekday_; }
  void setFirstWeekday(int weekday);
  KvCalendarLayerDelegateProtocol* calendarLayerDelegate() const { return delegate_; }
  void setCalendarLayerDelegate(KvCalendarLayerDelegateProtocol* delegate) { delegate_ = delegate; }

  const std::shared_ptr<KvSwitchLayer>& monthLayer() const { return monthLayer_; }
  const std::shared_ptr<KvDayLayer>& dayLayer() const { return dayLayer_; }
  const std::shared_ptr<KvSwitchLayer>& yearLayer() const { return yearLayer_; }

  // One month (the month switcher) or one year (the year switcher) on; the shown date changes,
  // the delegate is not told.
  void nextPressed(const KvSwitchLayer* sender);
  void previousPressed(const KvSwitchLayer* sender);
  void refresh();
  // The stand-alone month name (the form a month takes alone, as in a title).
  QString monthStringForDate(const QDateTime& date) const;
  QString yearStringForDate(const QDateTime& date) const;

  // The pick of a day by the grid: stores the date and tells the delegate.
  void pickDate(const QDateTime& date);

  // The clock the animations run on (seconds).
  double currentTime() const;
  // The default clock: seconds since the first use in this process, from 1.
  static double monotonicClock();
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
  // A switcher or the grid started animations: the grid's timer keeps frames coming.
  void animationsStarted();

 private:
  void step(const KvSwitchLayer* sender, int direction);

  std::shared_ptr<KvSwitchLayer> monthLayer_;
  std::shared_ptr<KvDayLayer> dayLayer_;
  std::shared_ptr<KvSwitchLayer> yearLayer_;
  QDateTime date_;
  QDateTime originalDate_;
  QLocale currentLocale_;
  int firstWeekday_ = 1;
  KvCalendarLayerDelegateProtocol* delegate_ = nullptr;
  std::function<double()> clock_;
};
