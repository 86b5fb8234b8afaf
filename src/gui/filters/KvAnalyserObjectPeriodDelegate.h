#pragma once

#include "KvTimeGuiCtrlDelegateProtocol.h"

class KvCAnalyserObjectManagerProtocol;
class KvCDAnalyserObject;

// The period control's owner on the bar of a budget, chart or report pane: the period shown is
// the one of the pane's object, with automatic updates, and a chosen one is stored through the
// object's manager. Without object the control shows no period; without manager nothing is
// stored. The pane answers the rest of the control's questions itself.
class KvAnalyserObjectPeriodDelegate : public KvTimeGuiCtrlDelegateProtocol {
 public:
  qint64 timePeriodModus() const override;
  QDateTime currentStartDate() const override;
  QDateTime currentEndDate() const override;
  bool supportForAutoTimePeriodUpdates() const override { return true; }
  bool isAutoTimePeriodUpdateActive() const override;
  void setTimePeriodModusStartDateEndDate(qint64 mode, const QDateTime& start,
                                          const QDateTime& end) override;
  void setAutoTimePeriodUpdateActive(bool active) override;

 protected:
  // The object whose period the control shows, and the manager that keeps it.
  virtual KvCDAnalyserObject* periodObject() const = 0;
  virtual KvCAnalyserObjectManagerProtocol* periodManager() const = 0;
};
