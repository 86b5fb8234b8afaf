#pragma once

#include <QtCore/QDateTime>

// Told when the user picks a day in a month calendar (never for browsing or a date set from
// outside).
class KvCalendarLayerDelegateProtocol {
 public:
  virtual ~KvCalendarLayerDelegateProtocol() = default;
  virtual void calendarDateDidChange(const QDateTime& date) = 0;
};
