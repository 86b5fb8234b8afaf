#pragma once

#include "KvError.h"

#include <QtCore/QString>

class KvCOpenDatabaseManager;
class KvCDAnalysesList;
class KvCDChart;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the charts manager. The manager's subsystem implements it and the
// application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCChartsManagerInterface {
 public:
  virtual ~KvCChartsManagerInterface() = default;
  // GUI refresh after an undo or redo.
  virtual void guiUpdateAnalysesLists() {}
  virtual void guiUpdateChartKeyPath(KvCDChart* /*chart*/, const QString& /*keyPath*/) {}
  virtual void updateChart(KvCDChart* /*chart*/) {}
  // Every chart with cached data computes it again and its controllers show it (after a change
  // that is no change of an entry, such as a new exchange rate).
  virtual void updateAllManagedCharts() {}
  virtual void guiUpdateAnalysesListKeyPath(KvCDAnalysesList* /*list*/,
                                            const QString& /*keyPath*/) {}
  virtual void openDatabaseChartsUpdates() {}
  virtual void openDatabaseManagerWillDeallocate() {}
  // A new chart in `list` (the root list when null); null without the subsystem.
  virtual KvCDChart* addNewChartToAnalysesList(KvCDAnalysesList* /*list*/) { return nullptr; }
};
