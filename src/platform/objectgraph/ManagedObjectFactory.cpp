/*
 * Keeps a process-wide table from class names to creator functions and makes objects from it.
 * Registration, queries and creation share one table behind one mutex.
 */
#include "ManagedObjectFactory.h"

#include "EntityDescription.h"
#include "ManagedObject.h"

#include <QtCore/QHash>

#include <mutex>

namespace kvp {

namespace {
struct Registry {
  std::mutex lock;
  QHash<QString, ManagedObjectFactory::Creator> creators;
};

Registry& registry() {
  static Registry instance;
  return instance;
}
}  // namespace

void ManagedObjectFactory::registerClass(const QString& className, Creator creator) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  // Registering a name again replaces its earlier creator.
  r.creators.insert(className, std::move(creator));
}

bool ManagedObjectFactory::isClassRegistered(const QString& className) {
  Registry& r = registry();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.creators.contains(className);
}

std::unique_ptr<ManagedObject> ManagedObjectFactory::create(const EntityDescription* entity,
                                                            ManagedObjectContext* context) {
  Creator creator;
  {
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    // An unregistered class yields an empty creator, so the walk goes on to the super-entity and
    // stops at the first match.
    for (const EntityDescription* e = entity; e && !creator; e = e->superentity())
      creator = r.creators.value(e->managedObjectClassName());
  }
  // Runs after the lock is released, so a creator may call the factory again without a deadlock.
  if (creator) return creator(entity, context);
  return std::make_unique<ManagedObject>(entity, context);
}

}  // namespace kvp
