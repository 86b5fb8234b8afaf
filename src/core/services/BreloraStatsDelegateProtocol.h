#pragma once

#include <QtCore/QString>

class BreloraStats;

// What the usage statistics ask of their creator. Every answer has a default, so an
// implementation overrides only what it has to say.
class BreloraStatsDelegateProtocol {
 public:
  virtual ~BreloraStatsDelegateProtocol() = default;
  // The last chance to add values before the normal end of a run is written.
  virtual void updateStatisticValuesBeforeFinishedForStats(BreloraStats* /*stats*/) {}
  // Whether the opt-in question may be shown now (automatic questions only).
  virtual bool isUserQuestAllowedNow() { return false; }
  // Replaces the standard explanation of the opt-in question when not empty.
  virtual QString customStatsUserQuestDescription() { return QString(); }
};
