#pragma once

#include <QtCore/QList>

class KvCEntityManagerFactory;

namespace kvp {
class EntityDescription;
class ManagedObject;
class ManagedObjectContext;
}  // namespace kvp

// The single user record of a database and the starting contents of a new one: an account
// folder with a cash account, sixteen categories, a budget, a depot with two stocks and a
// chart list with three charts and a report. Class operations only; main thread.
class KvCStandardDatabase {
 public:
  // The user record: the first existing one, or a new one with the starting contents (not
  // saved). The undo history of the context is cleared either way. Null for a null context.
  // `services` answers the locale's currency and the logged-in person's name (null: the base
  // factory's answers).
  static kvp::ManagedObject* makeUserAvailable(kvp::ManagedObjectContext* context,
                                               KvCEntityManagerFactory* services = nullptr);
  // All objects of an entity; empty on a fetch error (logged).
  static QList<kvp::ManagedObject*> getEntityObjectsEntity(kvp::ManagedObjectContext* context,
                                                           const QString& entityName);
};
