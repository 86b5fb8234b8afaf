#pragma once

#include "KvError.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <optional>

class KvCDCategory;
class KvCOpenDatabaseManager;

namespace kvp {
class ManagedObject;
}

// What an open database calls on the category manager. The manager's subsystem implements it and
// the application's factory (KvCEntityManagerFactory) makes it; the defaults are the least
// behaviour that lets a database open, save and close without that subsystem.
// Main thread only; the handle owns it.
class KvCCategoryManagerInterface {
 public:
  virtual ~KvCCategoryManagerInterface() = default;
  virtual void guiUpdateCategoriesList() {}
  virtual bool categoryImagesGarbageCollectorSlice() { return true; }
  virtual void resetGarbageCollectorCaches() {}
  // Categories whose name or key words contain `text`; none without the subsystem.
  virtual std::optional<QList<KvCDCategory*>> searchCategoriesWithSort(const QString& /*text*/,
                                                                       bool /*sort*/) const {
    return std::nullopt;
  }
};
