#pragma once

#include "KvError.h"

#include <QtCore/QString>

class KvCOpenDatabaseManager;
class KvCDReport;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the reports manager. The manager's subsystem implements it and the
// application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCReportsManagerInterface {
 public:
  virtual ~KvCReportsManagerInterface() = default;
  // GUI refresh after an undo or redo.
  virtual void guiUpdateReportKeyPath(KvCDReport* /*report*/, const QString& /*keyPath*/) {}
  virtual void updateReport(KvCDReport* /*report*/) {}
  // Every report with cached figures computes them again and its controllers show them (after
  // a change that is no change of an entry, such as a new exchange rate).
  virtual void updateAllManagedReports() {}
  virtual void openDatabaseReportsUpdates() {}
  virtual void openDatabaseManagerWillDeallocate() {}
};
