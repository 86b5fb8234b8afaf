#pragma once

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace kvp {

class EntityDescription;
class ManagedObject;
class ManagedObjectContext;

// Maps class names of the model ("KvCDAccount") to the C++ classes that represent their
// objects. An entity whose class is not registered uses the nearest registered class of its
// super-entities, else `ManagedObject` itself. Registration is process-wide and is done once
// at start-up, before any context makes objects.
class ManagedObjectFactory {
 public:
  using Creator = std::function<std::unique_ptr<ManagedObject>(const EntityDescription*,
                                                               ManagedObjectContext*)>;

  static void registerClass(const QString& className, Creator creator);
  template <typename T>
  static void registerClass(const QString& className) {
    registerClass(className, [](const EntityDescription* entity, ManagedObjectContext* context) {
      return std::unique_ptr<ManagedObject>(std::make_unique<T>(entity, context));
    });
  }
  static bool isClassRegistered(const QString& className);

  // A new object of the class for `entity`.
  static std::unique_ptr<ManagedObject> create(const EntityDescription* entity,
                                               ManagedObjectContext* context);
};

}  // namespace kvp
