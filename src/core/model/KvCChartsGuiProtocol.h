#pragma once

#include <QtCore/QString>

class KvCChartsManager;
class KvCDAnalysesList;
class KvCDChart;

// What the charts manager tells its GUI controllers. Every callback has an empty default, so a
// controller implements only what it shows. An absent key path means several attributes may
// have changed. Main thread only.
class KvCChartsGuiProtocol {
 public:
  virtual ~KvCChartsGuiProtocol() = default;
  // The tree changed: an element was added, deleted, moved or duplicated.
  virtual void analysesListsUpdated() {}
  virtual void updateChartKeyPath(KvCDChart* /*chart*/, const QString& /*keyPath*/) {}
  // The chart's analyser was dropped: ask for its data source again.
  virtual void dataSourceChangedForChart(KvCDChart* /*chart*/) {}
  virtual void updateAnalysesListKeyPath(KvCDAnalysesList* /*list*/, const QString& /*keyPath*/) {}
  // The manager is about to go: forget it.
  virtual void chartManagerWillDeallocate(KvCChartsManager* /*manager*/) {}
  virtual void chartWillBeDeleted(KvCDChart* /*chart*/) {}
  virtual void analysesListWillBeDeleted(KvCDAnalysesList* /*list*/) {}
};
