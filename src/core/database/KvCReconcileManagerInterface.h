#pragma once

#include "KvError.h"

#include <QtCore/QString>

class KvCOpenDatabaseManager;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the reconcile manager. The manager's subsystem implements it and
// the application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCReconcileManagerInterface {
 public:
  virtual ~KvCReconcileManagerInterface() = default;
  virtual void openDatabaseManagerWillDeallocate() {}
};
