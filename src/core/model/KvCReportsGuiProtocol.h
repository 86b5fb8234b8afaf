#pragma once

#include <QtCore/QString>

class KvCReportsManager;
class KvCDAnalysesList;
class KvCDReport;

// What the reports manager tells its GUI controllers. Every callback has an empty default, so a
// controller implements only what it shows. An absent key path means several attributes may
// have changed. Main thread only.
class KvCReportsGuiProtocol {
 public:
  virtual ~KvCReportsGuiProtocol() = default;
  virtual void analysesListsUpdated() {}
  virtual void updateReportKeyPath(KvCDReport* /*report*/, const QString& /*keyPath*/) {}
  // The report's caches were dropped: ask for its information dictionary again.
  virtual void dataChangedForReport(KvCDReport* /*report*/) {}
  virtual void updateAnalysesListKeyPath(KvCDAnalysesList* /*list*/, const QString& /*keyPath*/) {}
  virtual void reportManagerWillDeallocate(KvCReportsManager* /*manager*/) {}
  virtual void reportWillBeDeleted(KvCDReport* /*report*/) {}
  virtual void analysesListWillBeDeleted(KvCDAnalysesList* /*list*/) {}
};
