#pragma once

#include <QtCore/QDateTime>

// The owner of a time-period bar: told every change of the period (two invalid dates for all
// transactions).
class KvTimePeriodCtrlDelegateProtocol {
 public:
  virtual ~KvTimePeriodCtrlDelegateProtocol() = default;
  virtual void timePeriodChangedToMinDateMaxDate(const QDateTime& minDate,
                                                 const QDateTime& maxDate) = 0;
  // Asked after going to today (optional).
  virtual void selectNearestEntryToToday() {}
};
