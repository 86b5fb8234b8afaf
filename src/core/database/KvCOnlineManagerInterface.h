#pragma once

#include "KvError.h"

#include <QtCore/QString>

class KvCOpenDatabaseManager;
class KvCDOnlineProvider;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the online manager. The manager's subsystem implements it and the
// application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCOnlineManagerInterface {
 public:
  virtual ~KvCOnlineManagerInterface() = default;
  // GUI refresh after an undo or redo.
  virtual void guiUpdateOnlineProviderAddedOrDeleted() {}
  virtual void guiUpdateOnlineProviderKeyPath(KvCDOnlineProvider* /*provider*/, const QString& /*keyPath*/) {}
  virtual bool isImportingTransactionsOrOtherData() { return false; }
  // The name the bank directory lists for the BIC; "" when it lists none (and without the
  // online subsystem).
  virtual QString bankNameForBIC(const QString& /*bic*/) { return QString(); }
  virtual void databaseWillBeClosed() {}
};
