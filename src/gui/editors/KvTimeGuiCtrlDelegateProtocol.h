#pragma once

#include <QtCore/QDateTime>

class KvTimeGuiCtrl;
class QWidget;

// The owner of a time-period control: it holds the period, the control only shows and proposes.
// Modes: -1 custom, 1 day, 2 week, 3 month, 4 quarter, 5 year.
class KvTimeGuiCtrlDelegateProtocol {
 public:
  virtual ~KvTimeGuiCtrlDelegateProtocol() = default;
  virtual qint64 timePeriodModus() const = 0;
  virtual QDateTime currentStartDate() const = 0;
  virtual QDateTime currentEndDate() const = 0;
  virtual bool supportForAutoTimePeriodUpdates() const = 0;
  virtual bool isAutoTimePeriodUpdateActive() const = 0;
  // The user chose a period; the control shows it after updateFromTimeDelegate.
  virtual void setTimePeriodModusStartDateEndDate(qint64 mode, const QDateTime& start,
                                                  const QDateTime& end) = 0;
  virtual void setAutoTimePeriodUpdateActive(bool active) = 0;
  virtual void neededSizeForTimeControlChanged(KvTimeGuiCtrl& control) = 0;
  // The user clicked outside the control (only with clickOutsideCloses).
  virtual void closeGuiCtrl() {}
  virtual QWidget* viewToIgnoreTouch() const { return nullptr; }
};
