#pragma once

#include "KvError.h"

#include <QtCore/QString>

class KvCOpenDatabaseManager;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the contact manager. The manager's subsystem implements it and the
// application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCContactManagerInterface {
 public:
  virtual ~KvCContactManagerInterface() = default;
  // GUI refresh after an undo or redo.
  virtual void reloadContactsFromMOC() {}
  virtual void guiUpdatePersonsList() {}
  virtual void guiUpdateCompaniesList() {}
  virtual bool contactImagesGarbageCollectorSlice() { return true; }
  virtual void resetGarbageCollectorCaches() {}
  virtual void openDatabaseManagerWillDeallocate() {}
};
